// SPDX-License-Identifier: GPL-3.0-or-later
// The computer player's trades. It reads the pending movements that the
// humans learn only from the headline: it sells its holding that is about
// to fall most, and buys the areas about to rise most.
#pragma once

#include <vector>

#include "screen/screen.hpp"
#include "trading/game_state.hpp"

namespace td {

struct ComputerTrade {
  enum class Kind { sell, buy };
  Kind kind;
  int area;
  Quantity quantity;
};

// The trades of the computer's turn in round round_number (0 the first), in
// the order it makes them, each priced from the cash that the ones before
// left it.
std::vector<ComputerTrade> plan_trades(const GameState& state, int round_number);

// Makes one trade at the area's price.
void make_trade(GameState& state, const ComputerTrade& trade);

// The trade lines in the portfolio's dialogue lines, from row 16, column 42:
// "SELL => " or "BUY ==> ", the count, " shares " and the area.
void show_trades(Screen& screen, const std::vector<ComputerTrade>& trades);

}  // namespace td
