// The computer player's trades.
#include "control/game.hpp"

namespace td {

void Game::computer_turn() {}

}  // namespace td
