// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/key_names.hpp"

#include <algorithm>
#include <array>

namespace td {
namespace {

// Translates key names to key bytes and back. Both directions read the same table of fixed names
// first and then work out the Ctrl-, Alt- and function keys by rule, so a name in the table wins
// over one made by rule. A lookup by name ignores ASCII case, while the names given back have one
// fixed spelling. Nothing here changes state, and an unknown name or code gives an empty optional.
struct KeyName {
  std::string_view name;
  KeyBytes key;
};

// The keys with names of their own; Ctrl-, Alt- and function keys are
// named by rule below.
constexpr std::array<KeyName, 15> KeyNames = {{
    {"Enter", plain_key(key::enter)},
    {"Esc", plain_key(key::esc)},
    {"Backspace", plain_key(key::backspace)},
    {"Tab", plain_key(key::tab)},
    {"Space", plain_key(key::space)},
    {"Up", extended_key(scan::up)},
    {"Down", extended_key(scan::down)},
    {"Left", extended_key(scan::left)},
    {"Right", extended_key(scan::right)},
    {"Home", extended_key(scan::home)},
    {"End", extended_key(scan::end)},
    {"PgUp", extended_key(scan::page_up)},
    {"PgDn", extended_key(scan::page_down)},
    {"Ins", extended_key(scan::insert)},
    {"Del", extended_key(scan::del)},
}};

// Scan codes of the letters A to Z on a PC keyboard.
constexpr std::array<std::uint8_t, 26> LetterScanCodes = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Key names are ASCII, and compared as ASCII whatever the locale.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_name(std::string_view a, std::string_view b) {
  // The sizes must be compared first: std::equal is given no end for b and would read past it if a
  // were longer.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

// The letter after a prefix such as "Ctrl-", if the name is prefix + letter.
std::optional<char> letter_after(std::string_view name, std::string_view prefix) {
  // The exact length makes sure that the prefix can be cut off whole and that back() below has a
  // character to read.
  if (name.size() != prefix.size() + 1 || !same_name(name.substr(0, prefix.size()), prefix)) {
    return std::nullopt;
  }
  const char letter = ascii_upper(name.back());
  if (letter < 'A' || letter > 'Z') return std::nullopt;
  return letter;
}

// Gives the number in F1 to F12, with either case of F. "F12" gives 1, then 1 * 10 + 2 = 12.
std::optional<int> function_key_number(std::string_view name) {
  // At most two digits get past this, so n stays below 100 and cannot overflow.
  if (name.size() < 2 || name.size() > 3 || (name[0] != 'F' && name[0] != 'f')) return std::nullopt;
  int n = 0;
  for (const char c : name.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  // A leading zero is refused, so "F05" is no name for F5.
  if (n < 1 || n > 12 || name[1] == '0') return std::nullopt;
  return n;
}

}  // namespace

// n must be 1 to 12, as it is not checked here. F1 to F10 run on from 3Bh, so F10 is 3Bh + 9 =
// 44h; F11 and F12 lie outside that run.
std::uint8_t function_key_scan_code(int n) {
  if (n == 11) return scan::f11;
  if (n == 12) return scan::f12;
  return static_cast<std::uint8_t>(scan::f1 + n - 1);
}

std::optional<std::uint8_t> alt_letter_scan_code(char letter) {
  const char upper = ascii_upper(letter);
  if (upper < 'A' || upper > 'Z') return std::nullopt;
  return LetterScanCodes[static_cast<std::size_t>(upper - 'A')];
}

std::optional<KeyBytes> key_by_name(std::string_view name) {
  for (const KeyName& named : KeyNames) {
    if (same_name(name, named.name)) return named.key;
  }
  if (const auto letter = letter_after(name, "Ctrl-")) {
    // Ctrl with a letter is the letter's place in the alphabet: Ctrl-C gives 3.
    return plain_key(static_cast<std::uint8_t>(*letter - 'A' + 1));
  }
  if (const auto letter = letter_after(name, "Alt-")) {
    // letter_after() gives only A to Z, so the scan code is always there.
    return KeyBytes{key::extended_prefix, alt_letter_scan_code(*letter)};
  }
  if (const auto n = function_key_number(name)) {
    return extended_key(function_key_scan_code(*n));
  }
  return std::nullopt;
}

std::optional<std::string> plain_key_name(std::uint8_t code) {
  for (const KeyName& named : KeyNames) {
    // Extended keys in the table share their first byte, so only entries without a second byte may
    // match.
    if (!named.key.second && named.key.first == code) return std::string(named.name);
  }
  if (code >= 1 && code <= 26) return std::string("Ctrl-") + static_cast<char>('A' + code - 1);
  return std::nullopt;
}

std::optional<std::string> extended_key_name(std::uint8_t scan_code) {
  for (const KeyName& named : KeyNames) {
    // A plain key's empty second byte equals no scan code, so plain keys are passed over.
    if (named.key.second == scan_code) return std::string(named.name);
  }
  for (int n = 1; n <= 12; ++n) {
    if (function_key_scan_code(n) == scan_code)
      return std::string(1, 'F').append(std::to_string(n));
  }
  for (int i = 0; i < 26; ++i) {
    if (LetterScanCodes[static_cast<std::size_t>(i)] == scan_code) {
      std::string name = "Alt-";
      name += static_cast<char>('A' + i);
      return name;
    }
  }
  return std::nullopt;
}

}  // namespace td
