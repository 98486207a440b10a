// SPDX-License-Identifier: GPL-3.0-or-later
// How amounts and share counts look on the screen: every one is formatted
// into the same eleven-character field, whole dollars right-aligned in eight
// characters, a point and two cents.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "core/money.hpp"
#include "screen/screen.hpp"

namespace td {

// An amount's field, made in place: amounts are formatted for every
// screen, and a replay formats them by the hundred thousand.
class AmountField {
 public:
  static constexpr std::size_t width = 11;
  // Good while the field lives.
  std::string_view text() const { return {chars_.data(), chars_.size()}; }

 private:
  friend AmountField format_amount(std::uint64_t, std::uint64_t, std::uint64_t);
  std::array<char, width> chars_;
};

// The field of an amount given by its three words. A price keeps its whole
// dollars in the units word, so from $1,000.00 on the units pass 999: their
// whole thousands are shown with the thousands, so that $1,234.56 reads
// 1234.56 like any other amount.
AmountField format_amount(std::uint64_t thousands, std::uint64_t units, std::uint64_t cents);
inline AmountField format_amount(const MoneyAmount& amount) {
  return format_amount(amount.thousands, amount.units, amount.cents);
}
// A share count prints like an amount of no cents.
inline AmountField format_shares(std::uint64_t thousands, std::uint64_t units) {
  return format_amount(thousands, units, 0);
}

// Parts of the field: the whole dollars (its first eight characters), and
// the five characters of a share count below 100,000 (characters 3 to 7).
constexpr std::size_t whole_dollars_width = 8;
inline std::string_view whole_part(std::string_view field) {
  return field.substr(0, whole_dollars_width);
}
inline std::string_view share_count_part(std::string_view field) { return field.substr(3, 5); }

// An amount's three words in one value, and its field or whole dollars
// made from that value, for printing as a made text.
constexpr std::uint64_t packed_amount(std::uint16_t thousands, std::uint16_t units,
                                      std::uint16_t cents) {
  return std::uint64_t{thousands} | std::uint64_t{units} << 16 | std::uint64_t{cents} << 32;
}
std::string_view amount_field_of(std::uint64_t packed, Screen::TextRoom& room);
std::string_view whole_dollars_of(std::uint64_t packed, Screen::TextRoom& room);

// Prints amounts one below another, row_step rows apart, from the cell at;
// whole dollars only, or the whole field. Each is kept as its value while
// the screen composes later, as a replay prints thousands of them.
enum class AmountShown { whole_field, whole_dollars };
template <typename Record>
void print_amount_column(Screen& screen, Cell at, std::span<const Record> records, int row_step,
                         AmountShown shown) {
  const bool whole = shown == AmountShown::whole_dollars;
  const Screen::TextMaker make = whole ? whole_dollars_of : amount_field_of;
  const int length = static_cast<int>(whole ? whole_dollars_width : AmountField::width);
  for (const Record& record : records) {
    std::uint64_t packed = 0;
    if constexpr (std::is_same_v<Record, Holding>) {
      packed = packed_amount(record.thousands, record.units, 0);
    } else {
      packed = packed_amount(record.thousands, record.units, record.cents);
    }
    screen.print_made(at, make, packed, length, text_colour);
    at.row += row_step;
  }
}

}  // namespace td
