// SPDX-License-Identifier: GPL-3.0-or-later
// The game's icon: the bull's head of the newspaper photo, drawn by the
// screen layer as the game draws it, and scaled to a square picture of any
// size with a transparent background.
#pragma once

#include <cstdint>
#include <vector>

namespace td {

// A square picture, row by row from the top, each pixel 0xAARRGGBB.
struct IconPicture {
  int size = 0;
  std::vector<std::uint32_t> pixels;

  std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
                  static_cast<std::size_t>(x)];
  }
};

constexpr int transparent = -1;

// The figure's own pixels before scaling, the part of it that the icon
// shows: each an EGA colour index, or transparent outside the figure's
// outline.
struct FigurePixels {
  int width = 0;
  int height = 0;
  std::vector<int> colours;

  int at(int x, int y) const {
    return colours[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(x)];
  }
  void set(int x, int y, int colour) {
    colours[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
            static_cast<std::size_t>(x)] = colour;
  }
};

FigurePixels icon_figure();

// The icon at size x size pixels: the figure in the shape the player sees
// it (the page's pixels are 480/350 as tall as they are wide on the 4:3
// screen), centred, each icon pixel the average of the figure pixels it
// covers.
IconPicture draw_icon(int size);

}  // namespace td
