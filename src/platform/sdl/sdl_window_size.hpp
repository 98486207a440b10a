// SPDX-License-Identifier: GPL-3.0-or-later
// The size the window opens at (never larger than the screen's usable
// area), and how the page is scaled to the window sharply at any size.
#pragma once

#include <optional>
#include <string>

namespace td {

struct Area {
  int width = 0;
  int height = 0;
  friend bool operator==(const Area&, const Area&) = default;
};

struct StartingSize {
  Area size;             // the inside of the window
  int scale = 0;         // the whole multiple of the picture it is, or 0
  bool reduced = false;  // --scale asked for more than fits
};

// The window for a picture (640 x 480, or 640 x 350 with square pixels),
// where usable is the room on the screen for the window's inside: the
// screen's usable area (without panels and docks) less the window's frame.
// requested_scale 0 asks for the picture's shape as large as the room holds;
// any other is the scale asked for, reduced to the largest whole multiple
// that fits, and when not even scale 1 fits, the picture's shape as large
// as fits.
StartingSize starting_size(Area picture, Area usable, int requested_scale);

// A remembered size of the window's inside, made to fit the room in its
// own shape when it does not (it was left on a larger screen), and no
// smaller than the window's minimum.
Area remembered_size(Area remembered, Area usable, Area minimum);

// The one line that says a requested scale was reduced, and to what.
std::string reduced_scale_note(int requested_scale, const StartingSize& size, Area usable);

// Where the picture goes in the window: the largest rectangle of its shape,
// centred, with black bars at the sides or above and below. A window within
// a pixel of the shape is filled whole, so that rounding leaves no bar one
// pixel wide.
struct PictureRect {
  int x = 0;
  int y = 0;
  Area size;
  friend bool operator==(const PictureRect&, const PictureRect&) = default;
};
PictureRect picture_rect(Area window, Area shape);

// The page, enlarged by a whole multiple in each direction (every pixel a
// block, nearest neighbour), that is then smoothly reduced to the picture's
// size: the smallest multiple at least as large as the picture, so that
// each edge between two colours comes out at most one blended pixel wide.
// The page's own size when the picture is no larger; never larger than
// the largest texture the renderer can make. A multiple that is the
// picture's size exactly needs no smoothing.
Area whole_multiple_size(Area page, Area picture, Area largest_texture);

}  // namespace td
