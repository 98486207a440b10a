// SPDX-License-Identifier: GPL-3.0-or-later
#include "trading/money_text.hpp"

#include <algorithm>

namespace td {

// Turns amounts into fixed-width text, either directly from three words or from one packed value.
// The packed route unpacks, formats here and copies the result into the caller's room, so the view
// returned outlives the temporary field. The cap is tested after the units' thousands are carried
// over, and keeps the dollars within the eight characters before the point.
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

namespace {

// Must mirror packed_amount: thousands in the lowest 16 bits, then units, then cents.
AmountField unpacked_field(std::uint64_t packed) {
  return format_amount(packed & 0xFFFFu, packed >> 16 & 0xFFFFu, packed >> 32 & 0xFFFFu);
}

// The room must hold the whole text, up to eleven characters, and the view is good until the room
// is reused.
std::string_view put_in(std::string_view text, Screen::TextRoom& room) {
  const auto end = std::copy(text.begin(), text.end(), room.begin());
  return {room.data(), static_cast<std::size_t>(end - room.begin())};
}

}  // namespace

std::string_view amount_field_of(std::uint64_t packed, Screen::TextRoom& room) {
  return put_in(unpacked_field(packed).text(), room);
}

std::string_view whole_dollars_of(std::uint64_t packed, Screen::TextRoom& room) {
  return put_in(whole_part(unpacked_field(packed).text()), room);
}

}  // namespace td
