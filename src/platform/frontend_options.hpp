// SPDX-License-Identifier: GPL-3.0-or-later
// What every frontend's factory takes and what it throws when it cannot
// start.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/user_error.hpp"

namespace td {

// Where the window is on the screen and the size of its inside, in the
// screen's pixels.
struct WindowPlace {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowPlace&, const WindowPlace&) = default;
};

// How the player left the window, for the next start to open it the same.
struct WindowState {
  std::optional<WindowPlace> place;  // as a window, not full screen; none when never one
  bool fullscreen = false;
  bool sound_on = true;
  friend bool operator==(const WindowState&, const WindowState&) = default;
};

// Settings of the interactive frontends, from the command line and what
// the window remembers.
struct FrontendOptions {
  int scale = 0;                       // window: starting size as a multiple; 0 = fit the desktop
  bool square_pixels = false;          // window: --aspect square instead of 4:3
  bool fullscreen = false;             // window
  bool mute = false;                   // no bell sound
  std::string term_graphics = "auto";  // terminal: auto, sixel, kitty or blocks
  // terminal: the characters of pictures drawn as characters: auto, spaces,
  // ascii, halves, quadrants, sextants or eighths
  std::string term_symbols = "auto";
  // window: its icon, icon_size x icon_size pixels row by row, each
  // 0xAARRGGBB; none when empty.
  int icon_size = 0;
  std::vector<std::uint32_t> icon_pixels;
  // window: where it opens, as it was left (a --scale opens it centred
  // instead); made to fit the screen, and centred when it is off it.
  std::optional<WindowPlace> place;
  // window: told, as the window closes, how the player left it.
  std::function<void(const WindowState&)> closing;
  // window: told as it opens and whenever the player has changed it since
  // (moved, resized, full screen, the sound), how it would be left, for a
  // signal that ends the program before the window closes.
  std::function<void(const WindowState&)> changed;
};

// A frontend that cannot start here (no display, no terminal); what() says
// why and what to do instead, in one line.
class FrontendUnavailable : public UserError {
 public:
  explicit FrontendUnavailable(const std::string& line) : UserError(line, usage_status) {}
};

// A frontend that this program was built without (SDL2 or termios were
// missing when it was built).
class FrontendNotBuiltIn : public FrontendUnavailable {
 public:
  using FrontendUnavailable::FrontendUnavailable;
};

}  // namespace td
