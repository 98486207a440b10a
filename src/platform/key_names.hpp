// SPDX-License-Identifier: GPL-3.0-or-later
// The keys by name, as key scripts write them and frontends translate them:
// plain keys are one byte, extended keys 00h and their PC scan code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/keys.hpp"

namespace td {

// PC scan codes of the extended keys that frontends deliver.
namespace scan {
constexpr std::uint8_t up = 0x48;
constexpr std::uint8_t down = 0x50;
constexpr std::uint8_t left = 0x4B;
constexpr std::uint8_t right = 0x4D;
constexpr std::uint8_t home = 0x47;
constexpr std::uint8_t end = 0x4F;
constexpr std::uint8_t page_up = 0x49;
constexpr std::uint8_t page_down = 0x51;
constexpr std::uint8_t insert = 0x52;
constexpr std::uint8_t del = 0x53;
constexpr std::uint8_t f1 = 0x3B;  // F1-F10 are 3Bh-44h
constexpr std::uint8_t f11 = 0x85;
constexpr std::uint8_t f12 = 0x86;
}  // namespace scan

// The scan code of F1 to F12 (n from 1).
std::uint8_t function_key_scan_code(int n);
// The scan code that Alt with a letter (either case) gives, if it is a letter.
std::optional<std::uint8_t> alt_letter_scan_code(char letter);

constexpr KeyBytes plain_key(std::uint8_t code) { return {code, std::nullopt}; }
constexpr KeyBytes extended_key(std::uint8_t scan_code) {
  return {key::extended_prefix, scan_code};
}
// Looks a key name up, case-insensitively (Enter, Ctrl-A, Up, F11, Alt-X...).
std::optional<KeyBytes> key_by_name(std::string_view name);
// The name of a one-byte key (Enter, Esc, Backspace, Tab, Space, Ctrl-A to
// Ctrl-Z), if it has one.
std::optional<std::string> plain_key_name(std::uint8_t code);
// The name of an extended key's scan code, if it has one.
std::optional<std::string> extended_key_name(std::uint8_t scan_code);

}  // namespace td
