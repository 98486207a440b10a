// All arithmetic on money and shares: valuation, totals, the cost of a
// trade, buying and selling, typed quantities, and the number field.
#include "control/game.hpp"

namespace td {
namespace {

constexpr std::uint16_t PowersOfTen[] = {10000, 1000, 100, 10, 1};
constexpr std::uint8_t winning_thousands = 100;  // $100,000.00

std::uint16_t word(std::uint64_t value) { return static_cast<std::uint16_t>(value); }

Holding holding_of(std::uint64_t thousands, std::uint64_t units) {
  if (thousands > largest_thousands) return largest_holding;
  return {word(thousands), word(units), 0};
}

}  // namespace

void Game::clear_accumulator() { accumulator = {}; }

void Game::normalise_accumulator() {
  const std::uint64_t carry_cents = accumulator.cents / 100u;
  const std::uint64_t units = accumulator.units + carry_cents;
  accumulator =
      amount_of(accumulator.thousands + units / 1000u, units % 1000u, accumulator.cents % 100u);
}

void Game::value_holdings() {
  for (int slot = 0; slot < slot_count; ++slot) {
    clear_accumulator();
    for (int area = 0; area < area_count; ++area) {
      const std::uint64_t shares = shares_of(state.holdings[slot][area]);
      const MoneyAmount& price = state.prices[area];
      // The shares times the price's cents: cents, units and thousands.
      const std::uint64_t from_cents = shares * price.cents;
      const std::uint64_t dollars = from_cents / 100u;
      const std::uint64_t value_cents = from_cents % 100u;
      std::uint64_t value_units = dollars % 1000u;
      std::uint64_t value_thousands = dollars / 1000u;
      // The shares times the price's whole dollars: thousands and units.
      const std::uint64_t from_dollars = shares * price.units;
      value_thousands += from_dollars / 1000u;
      value_units += from_dollars % 1000u;
      if (value_units > 999) {
        value_units -= 1000u;
        value_thousands += 1u;
      }
      state.holding_values[slot][area] = amount_of(value_thousands, value_units, value_cents);

      // The same parts into the running sum, which is then normalised. The
      // sum is formed wide so that a saturated value stays saturated.
      const std::uint64_t sum_cents = std::uint64_t{accumulator.cents} + value_cents;
      const std::uint64_t sum_units = std::uint64_t{accumulator.units} + value_units;
      const std::uint64_t sum_thousands = std::uint64_t{accumulator.thousands} + value_thousands;
      const std::uint64_t units = sum_units + sum_cents / 100u;
      accumulator = amount_of(sum_thousands + units / 1000u, units % 1000u, sum_cents % 100u);
    }
    state.equities[slot] = accumulator;
  }
}

void Game::compute_totals() {
  value_holdings();
  for (int slot = 0; slot < slot_count; ++slot) {
    const MoneyAmount total = add_amounts(state.equities[slot], state.cash[slot]);
    state.total[slot] = total;
    if (total.thousands >= winning_thousands) state.winner_slot = static_cast<std::uint8_t>(slot);
  }
}

void Game::compute_cost() {
  clear_accumulator();
  accumulator = amount_from_cents(shares_of(quantity) * price_in_cents(*located_price));
}

void Game::parse_quantity() {
  // At most four digits reach here; a longer number would stop at the
  // largest the word holds rather than wrap.
  std::uint64_t number = 0;
  for (int i = 0; i < digit_count; ++i) {
    number = number * 10u + static_cast<std::uint64_t>(digit_buffer[i] & 0x0F);
    if (number > largest_thousands) number = largest_thousands;
  }
  quantity.thousands = word(number);
}

void Game::split_quantity() {
  const std::uint16_t number = quantity.thousands;
  quantity.thousands = word(number / 1000u);
  quantity.units = word(number % 1000u);
}

void Game::buy_shares() {
  Holding& holding = *located_holding;
  std::uint32_t held_thousands = holding.thousands + quantity.thousands;
  std::uint32_t held_units = holding.units + quantity.units;
  if (held_units >= 1000) {
    held_units -= 1000;
    held_thousands += 1;
  }

  MoneyAmount& cash = *located_cash;
  std::uint32_t thousands = cash.thousands - accumulator.thousands;
  std::uint32_t units = cash.units + 1000u - accumulator.units;
  std::uint32_t cents = cash.cents + 100u - accumulator.cents;
  if (cents < 100) {
    units -= 1;
  } else {
    cents -= 100;
  }
  if (units < 1000) {
    thousands -= 1;
  } else {
    units -= 1000;
  }
  holding = holding_of(held_thousands, held_units);
  cash = {word(thousands), word(units), word(cents)};
}

void Game::sell_shares() {
  Holding& holding = *located_holding;
  std::uint32_t held_thousands = holding.thousands - quantity.thousands;
  std::uint32_t held_units = holding.units + 1000u - quantity.units;
  if (held_units < 1000) {
    held_thousands -= 1;
  } else {
    held_units -= 1000;
  }
  holding.thousands = word(held_thousands);
  holding.units = word(held_units);

  *located_cash = add_amounts(*located_cash, accumulator);
}

void Game::format_amount(std::uint16_t first, std::uint16_t second, std::uint16_t third) {
  screen.current_message = msg::number_field;
  char* field = screen.messages.characters(msg::number_field);
  // A price keeps its whole dollars in the units word, so from $1,000.00 on
  // the units pass 999: their whole thousands are shown in the thousands
  // digits, so that $1,234.56 reads 1234.56 like any other amount.
  std::uint64_t thousands = first + std::uint64_t{second} / 1000u;
  std::uint64_t units = second % 1000u;
  if (thousands > largest_thousands) {
    thousands = largest_thousands;
    units = 999;
  }
  bool leading_zero = true;
  int position = 0;
  const auto put_digits = [&](std::uint64_t value, int first_power, int count) {
    std::uint64_t remainder = value;
    for (int i = 0; i < count; ++i) {
      const std::uint16_t power = PowersOfTen[first_power + i];
      const std::uint64_t digit = remainder / power;
      remainder %= power;
      if (digit != 0) leading_zero = false;
      field[position++] = leading_zero ? ' ' : static_cast<char>('0' + digit);
    }
  };
  put_digits(thousands, 0, 5);
  put_digits(units, 2, 3);
  if (leading_zero) field[7] = '0';
  field[8] = '.';
  field[9] = static_cast<char>('0' + third / 10u % 10u);
  field[10] = static_cast<char>('0' + third % 10u);
}

namespace {

template <typename Record>
void print_records(Game& game, const Record* first, int count) {
  Screen& screen = game.screen;
  const std::uint8_t start_col = screen.cursor_col;
  for (int i = 0; i < count; ++i) {
    game.format_amount(first[i]);
    if (game.whole_part_only) screen.current_message = msg::whole_part;
    screen.print_message();
    screen.cursor_row = static_cast<std::uint8_t>(screen.cursor_row + game.row_step);
    screen.cursor_col = start_col;
  }
  game.whole_part_only = false;
}

}  // namespace

void Game::print_amount_column(const MoneyAmount* first, int count) {
  print_records(*this, first, count);
}

void Game::print_amount_column(const Holding* first, int count) {
  print_records(*this, first, count);
}

void Game::locate_holding() {
  located_holding = &state.holdings[current_player][selected_area - 1];
}

void Game::locate_player_money() { located_cash = &state.cash[current_player]; }

void Game::locate_price() { located_price = &state.prices[selected_area - 1]; }

}  // namespace td
