// SPDX-License-Identifier: GPL-3.0-or-later
// The window's key translation: every key reaches the game as the bytes a
// DOS program reads.
#include "platform/sdl/sdl_keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace td {
namespace {

using Kind = KeyTranslation::Kind;

// One key press and what must become of it. For the kinds that carry no bytes the list is empty,
// which is also what bytes_of gives for them.
struct KeyCase {
  const char* what;
  SDL_Keycode sym;
  std::uint16_t modifiers;
  Kind kind;
  std::vector<std::uint8_t> bytes;  // what the game reads, for Kind::bytes and right_alt_letter
};

// Only two kinds carry a key, so for the others the key is not looked at and the list stays empty.
// The second byte is there for extended keys alone, which start with 0x00.
std::vector<std::uint8_t> bytes_of(const KeyTranslation& translation) {
  if (translation.kind != Kind::bytes && translation.kind != Kind::right_alt_letter) return {};
  std::vector<std::uint8_t> bytes = {translation.key.first};
  if (translation.key.second) bytes.push_back(*translation.key.second);
  return bytes;
}

// Keys whose bytes do not depend on the keyboard layout are translated here; printable ones give
// Kind::none, because text input delivers them and they would otherwise arrive twice.
TEST(SdlKeys, KeysPressedBecomeDosBytes) {
  // Ctrl with a letter gives its place in the alphabet, so Ctrl-X is 24, or 0x18. Alt with a
  // letter gives 0x00 and a scan code: Alt-O ends in 0x18 as well, and only the leading zero tells
  // the two apart. Keypad digits depend on Num Lock: without it 8 is Up, with it the digit is left
  // to text input. Ctrl with the right Alt gives nothing, as some systems report AltGr that way,
  // so only the left Alt switches the sound.
  const std::vector<KeyCase> cases = {
      {"Enter", SDLK_RETURN, KMOD_NONE, Kind::bytes, {0x0D}},
      {"keypad Enter", SDLK_KP_ENTER, KMOD_NUM, Kind::bytes, {0x0D}},
      {"Backspace", SDLK_BACKSPACE, KMOD_NONE, Kind::bytes, {0x08}},
      {"Esc", SDLK_ESCAPE, KMOD_NONE, Kind::bytes, {0x1B}},
      {"Tab", SDLK_TAB, KMOD_NONE, Kind::bytes, {0x09}},
      {"Up", SDLK_UP, KMOD_NONE, Kind::bytes, {0x00, 0x48}},
      {"Down", SDLK_DOWN, KMOD_NONE, Kind::bytes, {0x00, 0x50}},
      {"Left", SDLK_LEFT, KMOD_NONE, Kind::bytes, {0x00, 0x4B}},
      {"Right", SDLK_RIGHT, KMOD_NONE, Kind::bytes, {0x00, 0x4D}},
      {"Home", SDLK_HOME, KMOD_NONE, Kind::bytes, {0x00, 0x47}},
      {"End", SDLK_END, KMOD_NONE, Kind::bytes, {0x00, 0x4F}},
      {"PgUp", SDLK_PAGEUP, KMOD_NONE, Kind::bytes, {0x00, 0x49}},
      {"PgDn", SDLK_PAGEDOWN, KMOD_NONE, Kind::bytes, {0x00, 0x51}},
      {"Ins", SDLK_INSERT, KMOD_NONE, Kind::bytes, {0x00, 0x52}},
      {"Del", SDLK_DELETE, KMOD_NONE, Kind::bytes, {0x00, 0x53}},
      {"F1", SDLK_F1, KMOD_NONE, Kind::bytes, {0x00, 0x3B}},
      {"F5", SDLK_F5, KMOD_NONE, Kind::bytes, {0x00, 0x3F}},
      {"F10", SDLK_F10, KMOD_NONE, Kind::bytes, {0x00, 0x44}},
      {"F11", SDLK_F11, KMOD_NONE, Kind::bytes, {0x00, 0x85}},
      {"F12", SDLK_F12, KMOD_NONE, Kind::bytes, {0x00, 0x86}},
      {"Ctrl-A", SDLK_a, KMOD_LCTRL, Kind::bytes, {0x01}},
      {"Ctrl-X", SDLK_x, KMOD_RCTRL, Kind::bytes, {0x18}},
      {"Ctrl-Z with Shift", SDLK_z, KMOD_LCTRL | KMOD_LSHIFT, Kind::bytes, {0x1A}},
      {"Alt-O", SDLK_o, KMOD_LALT, Kind::bytes, {0x00, 0x18}},
      {"Alt-X", SDLK_x, KMOD_LALT, Kind::bytes, {0x00, 0x2D}},
      {"Alt-A with Shift", SDLK_a, KMOD_LALT | KMOD_LSHIFT, Kind::bytes, {0x00, 0x1E}},
      {"right Alt-Q, unless it is AltGr", SDLK_q, KMOD_RALT, Kind::right_alt_letter, {0x00, 0x10}},
      {"keypad 8 without Num Lock", SDLK_KP_8, KMOD_NONE, Kind::bytes, {0x00, 0x48}},
      {"keypad 3 without Num Lock", SDLK_KP_3, KMOD_NONE, Kind::bytes, {0x00, 0x51}},
      {"keypad point without Num Lock", SDLK_KP_PERIOD, KMOD_NONE, Kind::bytes, {0x00, 0x53}},
      {"Alt-Enter", SDLK_RETURN, KMOD_LALT, Kind::fullscreen_toggle, {}},
      {"Alt-keypad Enter", SDLK_KP_ENTER, KMOD_RALT, Kind::fullscreen_toggle, {}},
      {"Ctrl with the left Alt and M", SDLK_m, KMOD_LCTRL | KMOD_LALT, Kind::sound_toggle, {}},
      {"Ctrl, the left Alt and Shift with M",
       SDLK_m,
       KMOD_RCTRL | KMOD_LALT | KMOD_LSHIFT,
       Kind::sound_toggle,
       {}},
      // Left to text input, which knows the keyboard layout.
      {"a", SDLK_a, KMOD_NONE, Kind::none, {}},
      {"Shift-a", SDLK_a, KMOD_LSHIFT, Kind::none, {}},
      {"2", SDLK_2, KMOD_NONE, Kind::none, {}},
      {"space", SDLK_SPACE, KMOD_NONE, Kind::none, {}},
      {"keypad 8 with Num Lock", SDLK_KP_8, KMOD_NUM, Kind::none, {}},
      {"keypad 5 with Num Lock", SDLK_KP_5, KMOD_NUM, Kind::none, {}},
      {"Ctrl-Alt-Q, AltGr on some systems", SDLK_q, KMOD_LCTRL | KMOD_RALT, Kind::none, {}},
      {"Ctrl with the right Alt and M, AltGr on some systems",
       SDLK_m,
       KMOD_LCTRL | KMOD_RALT,
       Kind::none,
       {}},
      // Nothing for the game.
      {"keypad 5 without Num Lock", SDLK_KP_5, KMOD_NONE, Kind::none, {}},
      {"Shift alone", SDLK_LSHIFT, KMOD_LSHIFT, Kind::none, {}},
      {"Ctrl alone", SDLK_LCTRL, KMOD_LCTRL, Kind::none, {}},
  };
  for (const KeyCase& c : cases) {
    const KeyTranslation translation = translate_key_down(c.sym, c.modifiers);
    // The kind is compared as well as the bytes, since a key that does nothing and a full screen
    // toggle both give an empty list.
    EXPECT_EQ(translation.kind, c.kind) << c.what;
    EXPECT_EQ(bytes_of(translation), c.bytes) << c.what;
  }
}

// Holds the window's translation against key_by_name, so that a key pressed in the window and the
// same key given by name reach the game as the same bytes.
TEST(SdlKeys, EveryLetterWithCtrlAndWithAltMatchesTheKeyNames) {
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    const std::string upper(1, static_cast<char>(letter - 'a' + 'A'));
    // SDL's key codes for letters are their lower-case ASCII codes, so the character serves as the
    // code, while the key names take the capital.
    const auto sym = static_cast<SDL_Keycode>(letter);
    const auto ctrl = key_by_name("Ctrl-" + upper);
    const auto alt = key_by_name("Alt-" + upper);
    // Stops the test before either result is used when a name is not known.
    ASSERT_TRUE(ctrl && alt) << upper;
    EXPECT_EQ(bytes_of(translate_key_down(sym, KMOD_LCTRL)), std::vector<std::uint8_t>{ctrl->first})
        << upper;
    EXPECT_EQ(bytes_of(translate_key_down(sym, KMOD_LALT)),
              (std::vector<std::uint8_t>{alt->first, *alt->second}))
        << upper;
  }
}

// Text input arrives as UTF-8, and only bytes from 0x20 to 0x7E may pass. A character of several
// bytes drops out whole and leaves its neighbours: a euro sign between B and o gives "Bo".
TEST(SdlKeys, TypedTextGivesItsPrintableCharacters) {
  const struct {
    const char* text;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"a", {'a'}},
      {"Ann", {'A', 'n', 'n'}},
      {" ", {0x20}},
      {"~", {0x7E}},
      {"$1,000.00", {'$', '1', ',', '0', '0', '0', '.', '0', '0'}},
      {"\xC3\xA9", {}},  // e acute: not in the game's font
      {"B\xE2\x82\xAC"
       "o",
       {'B', 'o'}},  // a euro sign between two letters
      {"\x7F", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(translate_text(c.text), c.bytes) << c.text;
}

}  // namespace
}  // namespace td
