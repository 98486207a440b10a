// The computer player's trades: it reads the pending movements, sells its
// holding that is about to fall most and buys the areas about to rise most.
#include "control/game.hpp"

namespace td {
namespace {

constexpr int sell_message = 53;    // "SELL => "
constexpr int shares_message = 54;  // " shares "
constexpr int buy_message = 55;     // "BUY ==> "

constexpr std::uint8_t first_trade_row = 16;
constexpr std::uint8_t trade_col = 42;

// The first round's fixed spread: 70 shares of each area, 80 of Industrials.
constexpr std::uint16_t opening_shares = 70;
constexpr std::uint16_t opening_shares_last_area = 80;

// Below $100.00 of cash the computer buys nothing.
constexpr std::uint64_t least_cash_to_buy = 10000;
// Above this many affordable shares, with a second rising area, the best
// area takes three quarters.
constexpr std::uint64_t whole_purchase_limit = 100;

// Movement words compare as signed 16-bit numbers: every rise is its
// magnitude (0-255), every fall 2048 + its magnitude.
std::int16_t signed_word(MovementWord word) { return static_cast<std::int16_t>(word); }
constexpr std::int16_t rising_limit = 255;

bool holds_any(const Holding& holding) { return holding.thousands > 0 || holding.units != 0; }

// One trade line at the cursor's row, column 42: the verb, the count that
// format_amount has just put into the number field, " shares " and the area.
void print_trade_line(Game& game, int verb_message) {
  Screen& screen = game.screen;
  screen.print_at(screen.cursor_row, trade_col, verb_message);
  screen.current_message = msg::share_count;
  screen.print_message();
  screen.current_message = shares_message;
  screen.print_message();
  screen.current_message = static_cast<std::uint16_t>(msg::area_name_base + game.selected_area);
  screen.print_message();
  ++screen.cursor_row;
}

void select_area(Game& game, int area) {
  game.selected_area = static_cast<std::uint16_t>(area);
  game.locate_price();
  game.locate_player_money();
  game.locate_holding();
}

}  // namespace

void Game::computer_turn() {
  computer_sell();
  computer_buy();
}

void Game::computer_sell() {
  screen.cursor_row = first_trade_row;
  int candidate = 0;
  std::int16_t candidate_word = 0;
  for (int area = 1; area <= area_count; ++area) {
    if (!holds_any(state.holdings[computer_slot][area - 1])) continue;
    const std::int16_t word = signed_word(state.movements[area - 1]);
    if (word >= rising_limit && word > candidate_word) {
      candidate = area;
      candidate_word = word;
    }
  }
  if (candidate == 0) return;

  select_area(*this, candidate);
  const Holding holding = *located_holding;
  quantity = {holding.thousands, holding.units};
  compute_cost();
  format_amount(holding);
  print_trade_line(*this, sell_message);
  sell_shares();
}

void Game::computer_buy() {
  if (round_number == 0) {
    quantity = {0, opening_shares};
    for (int area = 1; area <= area_count; ++area) {
      if (area == area_count) quantity = {0, opening_shares_last_area};
      select_area(*this, area);
      computer_buy_area();
    }
    return;
  }

  // The best and the second-best rising areas; on equal rises the
  // lower-numbered area ranks first, and a word of 0 is never chosen.
  int best = 0;
  int second = 0;
  std::int16_t best_word = 0;
  std::int16_t second_word = 0;
  for (int area = 1; area <= area_count; ++area) {
    const std::int16_t word = signed_word(state.movements[area - 1]);
    if (word > rising_limit) continue;
    if (word > best_word) {
      second = best;
      second_word = best_word;
      best = area;
      best_word = word;
    } else if (word > second_word) {
      second = area;
      second_word = word;
    }
  }
  if (best == 0) return;

  int area = best;
  for (;;) {
    select_area(*this, area);
    const std::uint64_t cash_cents = amount_in_cents(*located_cash);
    if (cash_cents < least_cash_to_buy) return;
    std::uint64_t affordable = cash_cents / price_in_cents(*located_price);
    if (affordable > whole_purchase_limit && area == best && second != 0) {
      affordable = affordable / 4 * 3;
    }
    quantity = {static_cast<std::uint16_t>(affordable / 1000),
                static_cast<std::uint16_t>(affordable % 1000)};
    computer_buy_area();
    if (area == second || second == 0) return;
    area = second;
  }
}

void Game::computer_buy_area() {
  screen.cursor_col = trade_col;
  compute_cost();
  buy_shares();
  format_amount(quantity.thousands, quantity.units, 0);
  print_trade_line(*this, buy_message);
}

}  // namespace td
