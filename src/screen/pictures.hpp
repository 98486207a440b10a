// SPDX-License-Identifier: GPL-3.0-or-later
// The figures: a bull, a bear, the bull facing the other way, the newspaper
// art and the two portraits, each a set of one-colour bitmap elements placed
// in cells from where the figure stands.
#pragma once

#include <cstdint>
#include <span>

namespace td {

enum class Figure { bear, bull, mirrored_bull, newspaper_art, bull_photo, bear_photo };

// Where a figure stands on a screen: the cell of its origin, by PictureOrigins.
enum class FigurePlace {
  title_bull,             // the bull on the title and newspaper screens
  session_mirrored_bull,  // the bull facing left on the market session
  new_game_bull,          // the bull on the new-game screen
  title_bear,             // the bear on the title, new-game and newspaper screens
  session_bear,           // the bear on the market session
  newspaper_art,          // the masthead, the photo frame and the newsprint
  bull_photo,             // the bull's portrait in the newspaper's photo
  bear_photo,             // the bear's portrait in the newspaper's photo
};

constexpr int picture_element_count = 33;

// One element: a rectangle of cells relative to the figure's origin, and its
// bitmap of width x height x 14 bytes, cell row by cell row, each cell's 14
// rows in turn (the byte stream that blit_bitmap draws one cell row at a time).
struct PictureElement {
  std::uint8_t column;
  std::uint8_t row;
  std::uint8_t width;
  std::uint8_t height;
  std::span<const std::uint8_t> bitmap;
};

// The figure's elements, in drawing order, and the colour of each.
struct FigureElements {
  int first;
  std::span<const std::uint8_t> colours;
};
FigureElements elements_of(Figure figure);
const PictureElement& picture_element(int element);

struct FigureOrigin {
  int column;
  int row;
};
FigureOrigin origin_of(FigurePlace place);

}  // namespace td
