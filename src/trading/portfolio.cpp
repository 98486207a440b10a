// SPDX-License-Identifier: GPL-3.0-or-later
#include "trading/portfolio.hpp"

#include <algorithm>
#include <limits>
#include <span>
#include <string>

#include "core/keys.hpp"
#include "trading/money.hpp"
#include "trading/money_text.hpp"

namespace td {
namespace {

// Where the portfolio's parts stand.
constexpr Cell title_cell{3, 28};
constexpr Cell owner_cell{3, 44};
constexpr Cell headings_cell{5, 15};
constexpr int first_area_row = 7;
constexpr int area_name_column = 15;
constexpr int price_column = 31;
constexpr int shares_column = 45;
constexpr int value_column = 55;
constexpr Cell market_value_label_cell{16, 15};
constexpr Cell cash_label_cell{17, 15};
constexpr Cell market_value_cell{16, 29};
constexpr Cell cash_cell{17, 29};
constexpr Cell action_prompt_cell{19, 15};
constexpr Cell area_prompt_cell{21, 15};
constexpr Cell quantity_prompt_cell{22, 15};
constexpr Cell proceed_cell{23, 34};

// The answers to "BUY/SELL/HOLD", upper-cased; the Up arrow arrives as H.
constexpr std::uint8_t key_buy = 'B';
constexpr std::uint8_t key_sell = 'S';
constexpr std::uint8_t key_hold = 'H';

// The most shares one purchase offers, and the thousands of cash counted for it.
constexpr std::uint64_t purchase_cap = 5000;
constexpr std::uint64_t counted_thousands_cap = 50;
// An entry of this many digits or more is refused at Enter; only this many
// are kept as typed.
constexpr std::size_t refused_digit_count = 5;
constexpr std::size_t kept_digit_count = 10;

void print_column(Screen& screen, Cell at, std::span<const MoneyAmount> amounts) {
  print_amount_column(screen, at, amounts, 1, AmountShown::whole_field);
}

}  // namespace

void PortfolioScreen::draw_table() {
  Screen& screen = console_.screen;
  screen.draw_plain_background();
  screen.print(title_cell, Message::portfolio_title, text_colour);
  screen.draw_frame({4, 13}, {14, 67});
  for (int area = 1; area <= area_count; ++area) {
    screen.print({first_area_row + area - 1, area_name_column}, area_choice(area), text_colour);
  }
  print_column(screen, {first_area_row, price_column}, state_.prices);
  screen.print(headings_cell, Message::portfolio_headings, text_colour);
  screen.print(market_value_label_cell, Message::market_value_label, text_colour);
  screen.print(cash_label_cell, Message::cash_on_hand_label, text_colour);
}

void PortfolioScreen::show_owner(int slot) {
  const std::string_view name =
      slot == computer_slot ? text_of(Message::computer_name)
                            : std::string_view(state_.names[static_cast<std::size_t>(slot)]);
  console_.screen.print(owner_cell, name, text_colour);
}

void PortfolioScreen::show_holdings(int slot) {
  compute_totals(state_);
  Screen& screen = console_.screen;
  const auto index = static_cast<std::size_t>(slot);
  print_amount_column(screen, {first_area_row, shares_column},
                      std::span<const Holding>(state_.holdings[index]), 1,
                      AmountShown::whole_dollars);
  print_column(screen, {first_area_row, value_column}, state_.holding_values[index]);
  print_column(screen, market_value_cell, std::span(&state_.equities[index], 1));
  print_column(screen, cash_cell, std::span(&state_.cash[index], 1));
}

void PortfolioScreen::clear_fields() {
  Screen& screen = console_.screen;
  screen.fill(Rectangle::portfolio_holdings);
  screen.fill(Rectangle::portfolio_totals);
  screen.fill(Rectangle::portfolio_dialogue);
}

void PortfolioScreen::next_owner() {
  clear_fields();
  console_.screen.fill(Rectangle::portfolio_owner);
}

void PortfolioScreen::show_proceed_prompt() {
  console_.screen.print(proceed_cell, Message::proceed_with_game, text_colour);
}

void PortfolioScreen::run_turn(int slot, bool first_of_phase) {
  for (bool first = first_of_phase;; first = false) {
    show_holdings(slot);
    console_.screen.print(action_prompt_cell, Message::action_prompt, text_colour);
    if (first) {
      // This key only leaves the scoreboard; from here on the phase draws on
      // the displayed page.
      console_.wait_key();
      console_.show_draw_page();
    }
    std::uint8_t action = 0;
    do {
      console_.ring_bell();
      action = key::upper_case(console_.wait_key());
    } while (action != key_buy && action != key_sell && action != key_hold);
    if (action == key_hold) return;
    run_trade_dialogue(console_, state_, slot,
                       action == key_buy ? TradeKind::buy : TradeKind::sell);
    clear_fields();
  }
}

std::uint16_t most_buyable(const GameState& state, int slot, int area) {
  const MoneyAmount& cash = state.cash[static_cast<std::size_t>(slot)];
  const std::uint64_t counted_thousands =
      std::min<std::uint64_t>(cash.thousands, counted_thousands_cap);
  const std::uint64_t counted_cents = (counted_thousands * 1000u + cash.units) * 100u + cash.cents;
  return static_cast<std::uint16_t>(
      std::min(counted_cents / price_in_cents(state.price_of(area)), purchase_cap));
}

namespace {

// The two kinds of trade differ in these steps only.
struct TradeSteps {
  Message area_prompt;
  Message refusal;
};
constexpr TradeSteps buying{Message::buy_area_prompt, Message::not_enough_money};
constexpr TradeSteps selling{Message::sell_area_prompt, Message::not_enough_shares};

// The area digit, echoed where the prompt ends.
int read_area(Console& console, Cell input) {
  std::uint8_t key = console.wait_key();
  while (key < '1' || key > '7') key = console.show_error(Message::illegal_number);
  console.screen.draw_char(input, key, text_colour);
  return key & 0x0F;
}

// The shares the player may ask for: a holding can pass the limit's 16-bit
// word, and the limit stops there rather than wrapping; no entry of four
// digits comes near it, and the holding itself is compared exactly at Enter.
std::uint16_t sale_limit(const GameState& state, int slot, int area) {
  return static_cast<std::uint16_t>(std::min<std::uint64_t>(
      shares_of(state.holding(slot, area)), std::numeric_limits<std::uint16_t>::max()));
}

std::string buy_quantity_prompt(std::uint16_t most) {
  return std::string(text_of(Message::buy_quantity_prompt)) + std::to_string(most) + "):  ";
}

}  // namespace

// Digits are echoed one cell after another from one cell beyond the
// prompt. Only the first ten are kept: a further digit is ignored, neither
// stored nor echoed, since any entry of five digits or more is refused anyway.
// The digits stay typed after a refusal, so the Backspace the message asks
// for both dismisses it and erases the last digit.
void run_trade_dialogue(Console& console, GameState& state, int slot, TradeKind kind) {
  Screen& screen = console.screen;
  const TradeSteps& steps = kind == TradeKind::buy ? buying : selling;
  const int area =
      read_area(console, screen.print(area_prompt_cell, steps.area_prompt, text_colour));

  const std::uint16_t limit =
      kind == TradeKind::buy ? most_buyable(state, slot, area) : sale_limit(state, slot, area);
  const Cell prompt_end =
      kind == TradeKind::buy
          ? screen.print(quantity_prompt_cell, buy_quantity_prompt(limit), text_colour)
          : screen.print(quantity_prompt_cell, Message::sell_quantity_prompt, text_colour);

  Cell input = prompt_end;
  std::string digits;
  std::uint8_t key = console.wait_key();
  for (;;) {
    if (key == key::backspace) {
      if (!digits.empty()) {
        digits.pop_back();
        screen.erase_cell(input);
        --input.column;
      }
    } else if (key >= '0' && key <= '9') {
      if (digits.size() < kept_digit_count) {
        digits += static_cast<char>(key);
        ++input.column;
        screen.draw_char(input, key, text_colour);
      }
    } else if (key == key::enter) {
      // The checks, in order; the first that fails refuses the entry.
      bool refused = digits.size() >= refused_digit_count;
      const Quantity quantity = refused ? Quantity{} : parse_quantity(digits);
      refused = refused || shares_of(quantity) > limit;
      const MoneyAmount cost = cost_of(quantity, state.price_of(area));
      if (!refused) {
        refused = kind == TradeKind::buy
                      ? amount_below(state.cash[static_cast<std::size_t>(slot)], cost)
                      : holding_below(state.holding(slot, area), quantity);
      }
      if (!refused) {
        if (kind == TradeKind::buy) {
          buy_shares(state, slot, area, quantity, cost);
        } else {
          sell_shares(state, slot, area, quantity, cost);
        }
        return;
      }
      key = console.show_error(steps.refusal);
      continue;
    } else if (key != key::space) {
      key = console.show_error(Message::illegal_number);
      continue;
    }
    key = console.wait_key();
  }
}

}  // namespace td
