// The key codes the game itself tests, as DOS reads them.
#pragma once

#include <cstdint>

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

// Clearing bits 5 and 7 turns "y" into "Y", "b" into "B" and so on.
constexpr std::uint8_t upper_case(std::uint8_t key) {
  return static_cast<std::uint8_t>(key & 0x5F);
}

}  // namespace td::key
