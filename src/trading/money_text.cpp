// SPDX-License-Identifier: GPL-3.0-or-later
#include "trading/money_text.hpp"

namespace td {

AmountField format_amount(std::uint64_t thousands, std::uint64_t units, std::uint64_t cents) {
  std::uint64_t shown_thousands = thousands + units / 1000u;
  std::uint64_t shown_units = units % 1000u;
  if (shown_thousands > largest_thousands) {
    shown_thousands = largest_thousands;
    shown_units = 999;
  }
  // Whole dollars right-aligned in the first eight characters, with no
  // leading zeros and a lone 0 for none.
  AmountField made;
  std::array<char, AmountField::width>& field = made.chars_;
  field.fill(' ');
  std::uint64_t dollars = shown_thousands * 1000u + shown_units;
  std::size_t position = 8;
  do {
    field[--position] = static_cast<char>('0' + dollars % 10u);
    dollars /= 10u;
  } while (dollars != 0);
  field[8] = '.';
  field[9] = static_cast<char>('0' + cents / 10u % 10u);
  field[10] = static_cast<char>('0' + cents % 10u);
  return made;
}

}  // namespace td
