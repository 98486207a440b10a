// SPDX-License-Identifier: GPL-3.0-or-later
#include "computer/computer_trader.hpp"

#include "trading/money.hpp"
#include "trading/money_text.hpp"

namespace td {
namespace {

constexpr Cell first_trade_cell{16, 42};

// The first round's fixed spread: 70 shares of each area, 80 of Industrials.
constexpr std::uint16_t opening_shares = 70;
constexpr std::uint16_t opening_shares_last_area = 80;

// Below $100.00 of cash the computer buys nothing.
constexpr std::uint64_t least_cash_to_buy = 10000;
// Above this many affordable shares, with a second rising area, the best
// area takes three quarters.
constexpr std::uint64_t whole_purchase_limit = 100;

bool holds_any(const Holding& holding) { return holding.thousands > 0 || holding.units != 0; }

Quantity quantity_of(std::uint64_t shares) {
  return {static_cast<std::uint16_t>(shares / 1000), static_cast<std::uint16_t>(shares % 1000)};
}

// The held area that is about to fall most (the first of equal falls), or 0.
int area_to_sell(const GameState& state) {
  int candidate = 0;
  for (int area = 1; area <= area_count; ++area) {
    const Movement movement = state.movement_of(area);
    if (!holds_any(state.holding(computer_slot, area)) || !is_drop(movement)) continue;
    if (candidate == 0 || movement.cents > state.movement_of(candidate).cents) candidate = area;
  }
  return candidate;
}

// The two areas about to rise most, best first (on equal rises the lower
// area ranks first); 0 where there is none.
struct RisingAreas {
  int best = 0;
  int second = 0;
};
RisingAreas rising_areas(const GameState& state) {
  RisingAreas rising;
  const auto rise_of = [&](int area) { return area == 0 ? 0 : state.movement_of(area).cents; };
  for (int area = 1; area <= area_count; ++area) {
    const Movement movement = state.movement_of(area);
    if (!is_rise(movement)) continue;
    if (movement.cents > rise_of(rising.best)) {
      rising.second = rising.best;
      rising.best = area;
    } else if (movement.cents > rise_of(rising.second)) {
      rising.second = area;
    }
  }
  return rising;
}

void plan_opening_purchases(std::vector<ComputerTrade>& trades) {
  for (int area = 1; area <= area_count; ++area) {
    const std::uint16_t shares = area == area_count ? opening_shares_last_area : opening_shares;
    trades.push_back({ComputerTrade::Kind::buy, area, {0, shares}});
  }
}

}  // namespace

std::vector<ComputerTrade> plan_trades(const GameState& state, int round_number) {
  std::vector<ComputerTrade> trades;
  GameState after = state;  // the holdings and cash as the trades leave them
  if (const int area = area_to_sell(after); area != 0) {
    const Holding held = after.holding(computer_slot, area);
    const ComputerTrade sale{ComputerTrade::Kind::sell, area, {held.thousands, held.units}};
    make_trade(after, sale);
    trades.push_back(sale);
  }
  if (round_number == 0) {
    plan_opening_purchases(trades);
    return trades;
  }
  const RisingAreas rising = rising_areas(after);
  for (const int area : {rising.best, rising.second}) {
    if (area == 0) break;
    const std::uint64_t cash_cents = amount_in_cents(after.cash[computer_slot]);
    if (cash_cents < least_cash_to_buy) break;
    std::uint64_t affordable = cash_cents / price_in_cents(after.price_of(area));
    if (affordable > whole_purchase_limit && area == rising.best && rising.second != 0) {
      affordable = affordable / 4 * 3;
    }
    const ComputerTrade purchase{ComputerTrade::Kind::buy, area, quantity_of(affordable)};
    make_trade(after, purchase);
    trades.push_back(purchase);
  }
  return trades;
}

void make_trade(GameState& state, const ComputerTrade& trade) {
  const MoneyAmount amount = cost_of(trade.quantity, state.price_of(trade.area));
  if (trade.kind == ComputerTrade::Kind::sell) {
    sell_shares(state, computer_slot, trade.area, trade.quantity, amount);
  } else {
    buy_shares(state, computer_slot, trade.area, trade.quantity, amount);
  }
}

void show_trades(Screen& screen, const std::vector<ComputerTrade>& trades) {
  Cell line = first_trade_cell;
  for (const ComputerTrade& trade : trades) {
    const Message verb =
        trade.kind == ComputerTrade::Kind::sell ? Message::computer_sells : Message::computer_buys;
    Cell at = screen.print(line, verb, text_colour);
    at = screen.print(
        at, share_count_part(format_shares(trade.quantity.thousands, trade.quantity.units).text()),
        text_colour);
    at = screen.print(at, Message::shares_word, text_colour);
    screen.print(at, area_name(trade.area), text_colour);
    ++line.row;
  }
}

}  // namespace td
