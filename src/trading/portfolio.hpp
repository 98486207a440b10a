// SPDX-License-Identifier: GPL-3.0-or-later
// The portfolio screen of a round: the seven areas with their prices, and
// for the player whose turn it is the shares, their values, the market value
// and the cash; and each human player's turn on it, to buy, sell or hold.
#pragma once

#include "control/console.hpp"
#include "trading/game_state.hpp"

namespace td {

class PortfolioScreen {
 public:
  PortfolioScreen(Console& console, GameState& state) : console_(console), state_(state) {}

  // The parts that stay for the whole phase: title, table, prices, labels.
  void draw_table();
  // The owner's name in the title.
  void show_owner(int slot);
  // The owner's holdings at the current prices: shares, values, market
  // value and cash, after working out everyone's totals.
  void show_holdings(int slot);
  // The shares and values columns, the totals and the dialogue lines.
  void clear_fields();
  // Clears the fields and the name for the next owner.
  void next_owner();
  void show_proceed_prompt();

  // One human player's turn: the portfolio, then buy, sell or hold until the
  // player holds. The first prompt of the phase waits for the key that
  // leaves the scoreboard, and shows the portfolio.
  void run_turn(int slot, bool first_of_phase);

 private:
  Console& console_;
  GameState& state_;
};

enum class TradeKind { buy, sell };

// One purchase or sale in the dialogue lines: the area, then the number of
// shares, refused at Enter with an error line while the player cannot pay
// for it or does not hold it.
void run_trade_dialogue(Console& console, GameState& state, int slot, TradeKind kind);

// The most shares of an area that a purchase offers the slot: what its cash
// pays for, counting at most $50,999.99 of it, and never more than 5,000.
std::uint16_t most_buyable(const GameState& state, int slot, int area);

}  // namespace td
