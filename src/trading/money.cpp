// SPDX-License-Identifier: GPL-3.0-or-later
#include "trading/money.hpp"

namespace td {
namespace {

// Keeps money and share counts as separate words of thousands, units and (for money) cents,
// working in wider integers and narrowing through word, which keeps just the low 16 bits. Products
// go through whole cents, while trades carry and borrow word by word. Buying and selling change
// the holding and the cash alone, so compute_totals must run again before equities, totals or the
// winner are read.
std::uint16_t word(std::uint64_t value) { return static_cast<std::uint16_t>(value); }

Holding holding_of(std::uint64_t thousands, std::uint64_t units) {
  if (thousands > largest_thousands) return largest_holding;
  return {word(thousands), word(units), 0};
}

}  // namespace

void compute_totals(GameState& state) {
  for (std::size_t slot = 0; slot < slot_count; ++slot) {
    MoneyAmount equities{};
    for (std::size_t area = 0; area < area_count; ++area) {
      // Most holdings are none at all, those of the slots nobody plays among them.
      const std::uint64_t shares = shares_of(state.holdings[slot][area]);
      const MoneyAmount value =
          shares == 0 ? MoneyAmount{}
                      : amount_from_cents(shares * price_in_cents(state.prices[area]));
      state.holding_values[slot][area] = value;
      equities = add_amounts(equities, value);
    }
    state.equities[slot] = equities;
    state.total[slot] = add_amounts(equities, state.cash[slot]);
    // Testing the thousands word is enough: $99,999.99 has 99 and falls short, $100,000.00 has
    // 100. A later slot overwrites an earlier one, and winner_slot is not cleared here when no
    // total qualifies.
    if (state.total[slot].thousands >= winning_thousands) {
      state.winner_slot = static_cast<int>(slot);
    }
  }
}

MoneyAmount cost_of(Quantity quantity, const MoneyAmount& price) {
  return amount_from_cents(shares_of(quantity) * price_in_cents(price));
}

Quantity parse_quantity(std::string_view digits) {
  std::uint64_t number = 0;
  for (const char digit : digits) {
    // The low four bits of an ASCII digit are its value: '7' is 0x37 and gives 7. Other characters
    // are not rejected, so the caller passes digits only; no digits give 0.
    number = number * 10u + static_cast<std::uint64_t>(digit & 0x0F);
    if (number > largest_thousands) number = largest_thousands;
  }
  return {word(number / 1000u), word(number % 1000u)};
}

void buy_shares(GameState& state, int slot, int area, Quantity quantity, const MoneyAmount& cost) {
  Holding& holding = state.holding(slot, area);
  std::uint32_t held_thousands = holding.thousands + quantity.thousands;
  std::uint32_t held_units = holding.units + quantity.units;
  // Both unit words are below 1000, so one carry is enough: 1,800 held plus 500 makes 1 and 1300,
  // then 2 and 300.
  if (held_units >= 1000) {
    held_units -= 1000;
    held_thousands += 1;
  }
  holding = holding_of(held_thousands, held_units);

  MoneyAmount& cash = state.cash[static_cast<std::size_t>(slot)];
  std::uint32_t thousands = cash.thousands - cost.thousands;
  // Lending 1000 units and 100 cents in advance keeps the differences from going negative; a
  // result still below the loan means it was used. Cents settle first, as their borrow can change
  // the units test. $5,200.10 less $1,300.25 leaves 85 cents, 899 units and 3 thousands.
  std::uint32_t units = cash.units + 1000u - cost.units;
  std::uint32_t cents = cash.cents + 100u - cost.cents;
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
  cash = {word(thousands), word(units), word(cents)};
}

void sell_shares(GameState& state, int slot, int area, Quantity quantity,
                 const MoneyAmount& proceeds) {
  Holding& holding = state.holding(slot, area);
  std::uint32_t held_thousands = holding.thousands - quantity.thousands;
  std::uint32_t held_units = holding.units + 1000u - quantity.units;
  // 2,100 shares less 300 gives 800 units, below the 1000 lent, so a thousand is taken: 1,800
  // remain.
  if (held_units < 1000) {
    held_thousands -= 1;
  } else {
    held_units -= 1000;
  }
  holding.thousands = word(held_thousands);
  holding.units = word(held_units);
  MoneyAmount& cash = state.cash[static_cast<std::size_t>(slot)];
  cash = add_amounts(cash, proceeds);
}

}  // namespace td
