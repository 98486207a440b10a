// SPDX-License-Identifier: GPL-3.0-or-later
#include "trading/money_text.hpp"

namespace td {
namespace {

constexpr std::uint16_t PowersOfTen[] = {10000, 1000, 100, 10, 1};

}  // namespace

std::string format_amount(std::uint64_t thousands, std::uint64_t units, std::uint64_t cents) {
  std::uint64_t shown_thousands = thousands + units / 1000u;
  std::uint64_t shown_units = units % 1000u;
  if (shown_thousands > largest_thousands) {
    shown_thousands = largest_thousands;
    shown_units = 999;
  }
  std::string field(11, ' ');
  bool leading_zero = true;
  std::size_t position = 0;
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
  put_digits(shown_thousands, 0, 5);
  put_digits(shown_units, 2, 3);
  if (leading_zero) field[7] = '0';
  field[8] = '.';
  field[9] = static_cast<char>('0' + cents / 10u % 10u);
  field[10] = static_cast<char>('0' + cents % 10u);
  return field;
}

}  // namespace td
