// SPDX-License-Identifier: GPL-3.0-or-later
// A pending price movement of one market area: which way its price goes at
// the next market session, and by how many cents.
#pragma once

#include <cstdint>

namespace td {

struct Movement {
  enum class Direction : std::uint8_t { up, down };
  Direction direction = Direction::up;
  std::uint8_t cents = 0;
  friend bool operator==(const Movement&, const Movement&) = default;
};

constexpr Movement rise(int cents) {
  return {Movement::Direction::up, static_cast<std::uint8_t>(cents)};
}
constexpr Movement drop(int cents) {
  return {Movement::Direction::down, static_cast<std::uint8_t>(cents)};
}
constexpr Movement still{};

constexpr bool is_rise(Movement m) {
  return m.direction == Movement::Direction::up && m.cents != 0;
}
constexpr bool is_drop(Movement m) {
  return m.direction == Movement::Direction::down && m.cents != 0;
}

}  // namespace td
