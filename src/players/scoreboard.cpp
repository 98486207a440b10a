// The scoreboard that opens every round, and the winner announcement.
#include "control/game.hpp"

namespace td {

void Game::show_scoreboard() {}

}  // namespace td
