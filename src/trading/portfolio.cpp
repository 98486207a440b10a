// The portfolio screen and the buy/sell/hold dialogue of every human player.
#include "control/game.hpp"

namespace td {

void Game::run_portfolio_turns() {}

}  // namespace td
