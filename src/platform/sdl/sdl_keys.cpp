// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sdl/sdl_keys.hpp"

#include <array>

namespace td {
namespace {

// Turns an SDL key press into the bytes a DOS program reads, or into a command for the window
// itself. translate_key_down tries the window's own shortcuts first, then the two tables, the
// function keys and the letters with Ctrl or Alt. A press that fits none of these comes back as
// kind none, and any character it types goes through translate_text instead.
struct TableEntry {
  SDL_Keycode sym;
  KeyBytes key;
};

// The keys that type no text, whatever the layout.
constexpr std::array<TableEntry, 16> KeyTable = {{
    {SDLK_RETURN, plain_key(key::enter)},
    {SDLK_KP_ENTER, plain_key(key::enter)},
    {SDLK_RETURN2, plain_key(key::enter)},
    {SDLK_BACKSPACE, plain_key(key::backspace)},
    {SDLK_ESCAPE, plain_key(key::esc)},
    {SDLK_TAB, plain_key(key::tab)},
    {SDLK_UP, extended_key(scan::up)},
    {SDLK_DOWN, extended_key(scan::down)},
    {SDLK_LEFT, extended_key(scan::left)},
    {SDLK_RIGHT, extended_key(scan::right)},
    {SDLK_HOME, extended_key(scan::home)},
    {SDLK_END, extended_key(scan::end)},
    {SDLK_PAGEUP, extended_key(scan::page_up)},
    {SDLK_PAGEDOWN, extended_key(scan::page_down)},
    {SDLK_INSERT, extended_key(scan::insert)},
    {SDLK_DELETE, extended_key(scan::del)},
}};

// The keypad without Num Lock is the cursor block; with it, it types digits.
constexpr std::array<TableEntry, 11> KeypadCursorTable = {{
    {SDLK_KP_8, extended_key(scan::up)},
    {SDLK_KP_2, extended_key(scan::down)},
    {SDLK_KP_4, extended_key(scan::left)},
    {SDLK_KP_6, extended_key(scan::right)},
    {SDLK_KP_7, extended_key(scan::home)},
    {SDLK_KP_1, extended_key(scan::end)},
    {SDLK_KP_9, extended_key(scan::page_up)},
    {SDLK_KP_3, extended_key(scan::page_down)},
    {SDLK_KP_0, extended_key(scan::insert)},
    {SDLK_KP_PERIOD, extended_key(scan::del)},
    {SDLK_KP_5, {0, std::nullopt}},  // no key on a PC without Num Lock
}};

// Null when the key is not in the table; otherwise a pointer into the table, which lives as long
// as the program.
template <std::size_t N>
const TableEntry* find(const std::array<TableEntry, N>& table, SDL_Keycode sym) {
  for (const TableEntry& entry : table) {
    if (entry.sym == sym) return &entry;
  }
  return nullptr;
}

KeyTranslation bytes(KeyBytes key) { return {KeyTranslation::Kind::bytes, key}; }

}  // namespace

KeyTranslation translate_key_down(SDL_Keycode sym, std::uint16_t modifiers) {
  const bool alt = (modifiers & KMOD_ALT) != 0;
  const bool ctrl = (modifiers & KMOD_CTRL) != 0;
  const bool is_letter = sym >= SDLK_a && sym <= SDLK_z;

  // Must come before the table lookup: KeyTable holds both of these keys and would turn them into
  // a plain Enter.
  if (alt && (sym == SDLK_RETURN || sym == SDLK_KP_ENTER)) {
    return {KeyTranslation::Kind::fullscreen_toggle, {0, std::nullopt}};
  }
  // The left Alt: Ctrl with the right one may be AltGr, which types text.
  if (ctrl && (modifiers & KMOD_LALT) != 0 && sym == SDLK_m) {
    return {KeyTranslation::Kind::sound_toggle, {0, std::nullopt}};
  }
  if (const TableEntry* entry = find(KeyTable, sym)) return bytes(entry->key);
  if (const TableEntry* entry = find(KeypadCursorTable, sym)) {
    // With Num Lock the digit arrives as text input, so giving bytes here too would type it twice.
    // The 5 has no second byte and gives nothing either way.
    if ((modifiers & KMOD_NUM) != 0 || !entry->key.second) return {};
    return bytes(entry->key);
  }
  if (sym >= SDLK_F1 && sym <= SDLK_F12) {
    // F1 to F12 have consecutive key codes, so F3 gives 2 + 1 = 3.
    return bytes(extended_key(function_key_scan_code(static_cast<int>(sym - SDLK_F1) + 1)));
  }
  if (is_letter && ctrl && !alt) {
    // Ctrl+A to Ctrl+Z become 1 to 26: for C, 'c' - 'a' + 1 = 3.
    return bytes(plain_key(static_cast<std::uint8_t>(sym - SDLK_a + 1)));
  }
  if (is_letter && alt && !ctrl) {
    const auto scan_code = alt_letter_scan_code(static_cast<char>(sym));
    // With both Alts held the left one decides, and the key needs no wait for text input.
    if ((modifiers & KMOD_LALT) != 0) return bytes(extended_key(*scan_code));
    return {KeyTranslation::Kind::right_alt_letter, extended_key(*scan_code)};
  }
  // A letter with both Ctrl and Alt ends here, apart from the sound toggle, which leaves AltGr
  // characters to text input.
  return {};
}

std::vector<std::uint8_t> translate_text(std::string_view utf8) {
  std::vector<std::uint8_t> out;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes of multi-byte characters are all 80h or above, so skipping them
    // skips whole characters.
    if (byte >= 0x20 && byte < 0x7F) out.push_back(byte);
  }
  // "né" comes in as 6Eh C3h A9h and leaves only 6Eh; text without printable ASCII gives an empty
  // vector.
  return out;
}

}  // namespace td
