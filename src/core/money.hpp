// SPDX-License-Identifier: GPL-3.0-or-later
// Money amounts and share holdings: three 16-bit words each, exact to the
// cent with explicit carries and borrows.
#pragma once

#include <cstdint>

namespace td {

struct MoneyAmount {
  std::uint16_t thousands = 0;  // whole thousands of dollars
  std::uint16_t units = 0;      // dollars below one thousand, 0-999
  std::uint16_t cents = 0;      // 0-99
  friend bool operator==(const MoneyAmount&, const MoneyAmount&) = default;
};

struct Holding {
  std::uint16_t thousands = 0;  // whole thousands of shares
  std::uint16_t units = 0;      // shares below one thousand, 0-999
  std::uint16_t zero = 0;       // always 0: prints like an amount with 0 cents
  friend bool operator==(const Holding&, const Holding&) = default;
};

// A trade's share count, thousands and units (0-999); while typed digits are
// parsed the first word holds the whole number.
struct Quantity {
  std::uint16_t thousands = 0;
  std::uint16_t units = 0;
};

// The largest amount and the largest share count the three words hold. A
// result whose thousands would pass the word stops there instead of wrapping
// round to a small number; play never comes near it.
constexpr std::uint64_t largest_thousands = 65535;
constexpr MoneyAmount largest_amount{65535, 999, 99};
constexpr Holding largest_holding{65535, 999, 0};

// Share counts and prices in cents as plain integers for the products; the
// stored fields stay in their 16-bit words.
constexpr std::uint64_t shares_of(const Holding& h) { return h.thousands * 1000ull + h.units; }
constexpr std::uint64_t shares_of(const Quantity& q) { return q.thousands * 1000ull + q.units; }
constexpr std::uint64_t price_in_cents(const MoneyAmount& price) {
  return price.units * 100ull + price.cents;
}
constexpr std::uint64_t amount_in_cents(const MoneyAmount& amount) {
  return (amount.thousands * 1000ull + amount.units) * 100ull + amount.cents;
}

// Stores an amount whose carries are done (units 0-999, cents 0-99).
constexpr MoneyAmount amount_of(std::uint64_t thousands, std::uint64_t units, std::uint64_t cents) {
  if (thousands > largest_thousands) return largest_amount;
  return {static_cast<std::uint16_t>(thousands), static_cast<std::uint16_t>(units),
          static_cast<std::uint16_t>(cents)};
}

// An exact number of cents as an amount.
constexpr MoneyAmount amount_from_cents(std::uint64_t cents) {
  const std::uint64_t dollars = cents / 100u;
  return amount_of(dollars / 1000u, dollars % 1000u, cents % 100u);
}

// a + b word by word: cents over 99 carry into the units, units over 999
// into the thousands.
constexpr MoneyAmount add_amounts(const MoneyAmount& a, const MoneyAmount& b) {
  std::uint64_t cents = std::uint64_t{a.cents} + b.cents;
  std::uint64_t units = std::uint64_t{a.units} + b.units;
  std::uint64_t thousands = std::uint64_t{a.thousands} + b.thousands;
  if (cents >= 100) {
    cents -= 100;
    units += 1;
  }
  if (units >= 1000) {
    units -= 1000;
    thousands += 1;
  }
  return amount_of(thousands, units, cents);
}

// Compared by thousands, then units, then cents.
constexpr bool amount_below(const MoneyAmount& a, const MoneyAmount& b) {
  if (a.thousands != b.thousands) return a.thousands < b.thousands;
  if (a.units != b.units) return a.units < b.units;
  return a.cents < b.cents;
}
constexpr bool holding_below(const Holding& held, const Quantity& wanted) {
  if (held.thousands != wanted.thousands) return held.thousands < wanted.thousands;
  return held.units < wanted.units;
}

constexpr int slot_count = 5;
constexpr int computer_slot = 4;
constexpr int area_count = 7;

}  // namespace td
