// The size the window opens at: never larger than the screen's usable area.
#pragma once

#include <string>

namespace td {

struct Area {
  int width = 0;
  int height = 0;
  friend bool operator==(const Area&, const Area&) = default;
};

struct StartingSize {
  Area size;             // the inside of the window, the picture at scale (or smaller)
  int scale = 0;         // the whole multiple of the picture, 0 when even 1 is too large
  bool reduced = false;  // --scale asked for more than fits
};

// The window for a picture (640 x 480, or 640 x 350 with square pixels),
// where usable is the room on the screen for the window's inside: the
// screen's usable area (without panels and docks) less the window's frame.
// requested_scale 0 asks for the largest whole multiple that fits
// comfortably (in nine tenths of the room); any other is the scale asked
// for, reduced to the largest that fits. When not even scale 1 fits, the
// picture's shape as large as fits.
StartingSize starting_size(Area picture, Area usable, int requested_scale);

// The one line that says a requested scale was reduced, and to what.
std::string reduced_scale_note(int requested_scale, const StartingSize& size, Area usable);

}  // namespace td
