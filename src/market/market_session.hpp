// SPDX-License-Identifier: GPL-3.0-or-later
// The market session that follows the portfolio turns: two areas pay
// dividends, every pending movement moves its price, and the next headline
// is picked; then the session screen lists what happened.
#pragma once

#include <array>
#include <vector>

#include "control/chance_counters.hpp"
#include "screen/screen.hpp"
#include "trading/game_state.hpp"

namespace td {

struct SessionReport {
  struct Dividend {
    int area;
    unsigned cents;  // paid on every share
  };
  struct PriceChange {
    int area;
    unsigned cents;
  };
  std::array<Dividend, 2> dividends{};
  std::vector<PriceChange> gainers;
  std::vector<PriceChange> losers;  // only the drops that took effect
  Animal figure = Animal::bear;     // the bull or the bear of the screen
};

// Runs the session on the state with the chance counters as they stand:
// the dividends of the two areas they name at the rate of their row, every
// rise and drop, and the next headline merged into the movements with the
// newspaper's portrait (which is the next session's figure too).
SessionReport apply_session(GameState& state, const ChanceCounters& chance);

// The bull for dividend rows 2 to 4, the bear for 0 and 1.
constexpr Animal animal_for(int dividend_row) {
  return dividend_row >= 2 ? Animal::bull : Animal::bear;
}

// The session screen, drawn into the page being drawn.
void draw_market_session(Screen& screen, const SessionReport& report);

}  // namespace td
