// SPDX-License-Identifier: GPL-3.0-or-later
// How the window turns SDL's keyboard events into the bytes a DOS program
// reads: printable characters come from text input, in the user's keyboard
// layout; the other keys from key presses, by this table.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/key_names.hpp"

namespace td {

struct KeyTranslation {
  enum class Kind {
    none,               // nothing for the game: a modifier alone, or text input delivers it
    bytes,              // the key's byte, or 00h and its scan code
    right_alt_letter,   // Alt with a letter from the right Alt key, which may be AltGr:
                        // the key's bytes unless the layout types a different character
    fullscreen_toggle,  // Alt+Enter, the window's own key
    sound_toggle,       // Ctrl with the left Alt and M, the window's own key
  };
  Kind kind = Kind::none;
  KeyBytes key{0, std::nullopt};
};

// A key pressed or repeated, with the modifiers held.
KeyTranslation translate_key_down(SDL_Keycode sym, std::uint16_t modifiers);

// The bytes of typed text (UTF-8): its printable ASCII characters; the
// game's font and dialogues know no others.
std::vector<std::uint8_t> translate_text(std::string_view utf8);

}  // namespace td
