// SPDX-License-Identifier: GPL-3.0-or-later
// The game's only source of chance: four counters that step together on
// every poll of the keyboard while the game waits for a key, so that the
// moments at which the players press keys decide the headlines, the
// dividends and the pictures. They are never reset.
#pragma once

#include <cstdint>

namespace td {

struct ChanceCounters {
  // 0-4: the row of the dividend table, and the pictures (the bull for 2-4).
  std::uint16_t dividend_row = 0;
  // 0-6 each: the two market areas (area - 1) that pay dividends.
  std::uint16_t first_dividend_area = 0;
  std::uint16_t second_dividend_area = 3;
  // 0-34: the next headline.
  std::uint16_t headline = 0;

  // One poll.
  void step();
  // As many polls: the four run through one cycle of 35 states together,
  // so only the count modulo 35 matters.
  void advance(std::uint64_t polls) {
    for (std::uint64_t i = polls % cycle_length; i > 0; --i) step();
  }
  static constexpr std::uint64_t cycle_length = 35;

  friend bool operator==(const ChanceCounters&, const ChanceCounters&) = default;
};

}  // namespace td
