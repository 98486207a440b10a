// The newspaper front page that announces the next session's headline.
#include "control/game.hpp"

namespace td {

void Game::show_newspaper() {}

}  // namespace td
