// The market session screen: dividends, gainers and losers, the next headline.
#include "control/game.hpp"

namespace td {

void Game::run_market_session() {}

}  // namespace td
