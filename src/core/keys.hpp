// SPDX-License-Identifier: GPL-3.0-or-later
// The key codes the game itself tests, as DOS reads them, and reading a
// whole key.
#pragma once

#include <cstdint>
#include <optional>

#include "core/platform.hpp"

namespace td::key {

constexpr std::uint8_t backspace = 0x08;
constexpr std::uint8_t tab = 0x09;
constexpr std::uint8_t enter = 0x0D;
constexpr std::uint8_t ctrl_x = 0x18;
constexpr std::uint8_t esc = 0x1B;
constexpr std::uint8_t space = 0x20;
// The first byte of an extended key; the scan code follows.
constexpr std::uint8_t extended_prefix = 0x00;
constexpr std::uint8_t alternate_prefix = 0xE0;

// Whether a byte read is the first of an extended key.
constexpr bool starts_extended_key(std::uint8_t byte) {
  return byte == extended_prefix || byte == alternate_prefix;
}

// Clearing bits 5 and 7 turns "y" into "Y", "b" into "B" and so on.
constexpr std::uint8_t upper_case(std::uint8_t key) {
  return static_cast<std::uint8_t>(key & 0x5F);
}

}  // namespace td::key

namespace td {

// The bytes of one key: one, or an extended key's first byte and its scan
// code.
struct KeyBytes {
  std::uint8_t first;
  std::optional<std::uint8_t> second;  // the scan code of an extended key
};

// Reads the waiting key whole from the platform, as it gave it.
inline KeyBytes read_whole_key(Platform& platform) {
  const std::uint8_t first = platform.read_key_byte();
  if (!key::starts_extended_key(first)) return {first, std::nullopt};
  return {first, platform.read_key_byte()};
}

}  // namespace td
