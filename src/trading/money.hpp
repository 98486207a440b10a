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

constexpr int slot_count = 5;
constexpr int computer_slot = 4;
constexpr int area_count = 7;

}  // namespace td
