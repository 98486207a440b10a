// SPDX-License-Identifier: GPL-3.0-or-later
// All arithmetic on money and shares: the value of the holdings and every
// player's totals, the cost of a trade, buying and selling, and a typed
// share count. Exact to the cent, with the carries and borrows of the
// three-word amounts.
#pragma once

#include <string_view>

#include "core/money.hpp"
#include "trading/game_state.hpp"

namespace td {

// The total worth that wins the game: $100,000.00.
constexpr std::uint16_t winning_thousands = 100;

// Values every holding at its area's price into holding_values and each
// slot's equities, forms every slot's total of equities and cash, and marks
// the highest slot whose total has reached the winning worth.
void compute_totals(GameState& state);

// The price of quantity shares at price.
MoneyAmount cost_of(Quantity quantity, const MoneyAmount& price);

// The share count of up to ten typed digits; a number past the word's
// largest stops there rather than wrapping.
Quantity parse_quantity(std::string_view digits);

// A purchase of quantity shares of area for cost, which the slot's cash
// covers; and a sale of quantity shares, which the slot holds, for proceeds.
void buy_shares(GameState& state, int slot, int area, Quantity quantity, const MoneyAmount& cost);
void sell_shares(GameState& state, int slot, int area, Quantity quantity,
                 const MoneyAmount& proceeds);

}  // namespace td
