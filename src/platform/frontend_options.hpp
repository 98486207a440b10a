// What every frontend's factory takes and what it throws when it cannot
// start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/user_error.hpp"

namespace td {

// Settings of the interactive frontends, from the command line.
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
