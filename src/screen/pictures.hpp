// The figures: a bull, a bear, the mirrored bull, the newspaper art and the
// two portraits, each a set of one-colour bitmap elements placed in cells.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace td {

constexpr int picture_element_count = 33;
constexpr int picture_origin_count = 8;

// Elements of the figures, by number in the layout table.
constexpr int bear_first_element = 0;
constexpr int bull_first_element = 3;
constexpr int mirrored_bull_first_element = 11;
constexpr int bull_element_count = 8;
constexpr int newspaper_art_first_element = 19;
constexpr int bull_photo_first_element = 24;
constexpr int bear_photo_first_element = 29;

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

struct CellPosition {
  std::uint8_t column;
  std::uint8_t row;
};

using PictureLayoutTable = std::array<PictureElement, picture_element_count>;

// Origins of every use of a figure, by number.
constexpr std::array<CellPosition, picture_origin_count> PictureOrigins = {{
    {1, 12},   // 0: the bull on the title and newspaper screens
    {48, 7},   // 1: the mirrored bull on the market session
    {1, 13},   // 2: the bull on the new-game screen
    {58, 14},  // 3: the bear on the title, new-game and newspaper screens
    {48, 7},   // 4: the bear on the market session
    {21, 13},  // 5: the newspaper art
    {46, 19},  // 6: the bull portrait in the newspaper photo
    {46, 19},  // 7: the bear portrait in the newspaper photo
}};

// The stored elements (all but the mirrored bull, 11-18, whose entries
// here have empty bitmaps until mirror_bull computes them).
const PictureLayoutTable& stored_picture_layout();

}  // namespace td
