// SPDX-License-Identifier: GPL-3.0-or-later
#include "market/market_model.hpp"

#include <algorithm>
#include <array>

#include "market/headlines.hpp"

namespace td {
namespace {

// Cents paid on one share, by row (the chance counters' dividend row) and area.
// clang-format off
constexpr std::array<std::array<std::uint16_t, area_count>, 5> DividendTable = {{
    //  Metals  Oil  Utilities  Transport.  Bonds  Housing  Industrials
    {{  225,    200,  25,        25,         50,   100,      25}},  // 0
    {{  200,    175, 100,        75,         50,   150,      75}},  // 1
    {{  150,    125, 125,       100,         75,   225,     125}},  // 2
    {{  100,     75, 150,       150,        150,   100,     150}},  // 3
    {{   25,     25, 175,       225,        175,    75,     225}},  // 4
}};
// clang-format on

constexpr std::uint16_t floor_price_dollars = 10;  // below $11.00 a drop is 25 cents
constexpr std::uint8_t floor_drop = 25;

// The largest price the words hold: a rise that would pass it stops there
// instead of wrapping round.
constexpr std::uint64_t largest_price_dollars = 65535;
constexpr MoneyAmount largest_price{0, 65535, 99};

}  // namespace

// Subtracts the smaller magnitude from the larger, so the unsigned cents cannot wrap below zero. A
// pending rise of 150 merged with a drop of 100 leaves a rise of 50; merged with a drop of 200 it
// leaves a drop of 50.
Movement merge_movements(Movement pending, Movement added) {
  if (pending.direction == added.direction) {
    return {pending.direction, std::max(pending.cents, added.cents)};
  }
  // An exact cancel has to give still, or a direction with zero cents would remain pending.
  if (pending.cents == added.cents) return still;
  if (pending.cents > added.cents) {
    return {pending.direction, static_cast<std::uint8_t>(pending.cents - added.cents)};
  }
  return {added.direction, static_cast<std::uint8_t>(added.cents - pending.cents)};
}

void merge_headline(GameState& state, int headline_index) {
  const Headline& news = headline(headline_index);
  for (int area = 1; area <= area_count; ++area) {
    Movement merged =
        merge_movements(state.movement_of(area), news.effects[static_cast<std::size_t>(area - 1)]);
    // The test looks at whole dollars, so $10.99 is caught and $11.00 is not. It uses the merged
    // movement, after any pending rise has been set against the drop.
    if (is_drop(merged) && state.price_of(area).units <= floor_price_dollars) {
      merged.cents = floor_drop;
    }
    state.movement_of(area) = merged;
  }
}

// Both arguments index the table directly: row must be 0 to 4 and area 1 to 7. Row 2 with area 4
// reads the fourth column, 100 cents.
std::uint16_t dividend_rate(int row, int area) {
  return DividendTable[static_cast<std::size_t>(row)][static_cast<std::size_t>(area - 1)];
}

// Adds in 32 bits so that a sum past 65535 dollars can be seen before it is narrowed. $12.75 with
// a rise of 150 becomes 13 dollars and 125 cents, carried to $14.25.
void apply_rise(GameState& state, int area) {
  MoneyAmount& price = state.price_of(area);
  const unsigned magnitude = state.movement_of(area).cents;
  std::uint32_t dollars = price.units + magnitude / 100u;
  std::uint32_t cents = price.cents + magnitude % 100u;
  if (cents >= 100) {
    cents -= 100;
    dollars += 1;
  }
  if (dollars > largest_price_dollars) {
    price = largest_price;
    return;
  }
  price.units = static_cast<std::uint16_t>(dollars);
  price.cents = static_cast<std::uint16_t>(cents);
}

bool apply_drop(GameState& state, int area) {
  MoneyAmount& price = state.price_of(area);
  const int magnitude = state.movement_of(area).cents;
  const int whole = magnitude / 100;
  const int part = magnitude % 100;
  // A refused drop leaves the price untouched. One that passes leaves at least one whole dollar,
  // which the borrow below may need: $2.00 less 150 cents goes to $1, then borrows and ends at
  // $0.50.
  if (whole >= price.units) return false;
  price.units = static_cast<std::uint16_t>(price.units - whole);
  if (price.cents >= part) {
    price.cents = static_cast<std::uint16_t>(price.cents - part);
  } else {
    price.cents = static_cast<std::uint16_t>(price.cents + 100 - part);
    price.units = static_cast<std::uint16_t>(price.units - 1);
  }
  return true;
}

}  // namespace td
