// SPDX-License-Identifier: GPL-3.0-or-later
// The two screen backgrounds, the title bar, the erasing rectangles and the
// black frame of the tables.
#include <array>

#include "screen/screen.hpp"

namespace td {
namespace {

// One entry of the RectangleTable, in its stored field order.
struct TableRect {
  std::uint16_t colour;
  std::uint16_t bottom;
  std::uint16_t right;
  std::uint16_t top;
  std::uint16_t left;
};

// By Rectangle: colour, bottom, right, top, left.
// clang-format off
constexpr std::array<TableRect, 14> RectangleTable = {{
    {0,  349, 639,   0,   0},  //  0 black_screen
    {7,  349, 639,   0,   0},  //  1 street_ground
    {11, 349, 639,   0,   0},  //  2 plain_background
    {9,  144, 639,  15,   0},  //  3 sky
    {1,   14, 639,   0,   0},  //  4 title_bar
    {12,  28, 639,  15,   0},  //  5 message_band
    {11, 195, 527,  98, 368},  //  6 portfolio_holdings
    {11, 251, 319, 224, 232},  //  7 portfolio_totals
    {11, 321, 639, 266,   0},  //  8 portfolio_dialogue
    {11,  55, 511,  42, 352},  //  9 portfolio_owner
    {15, 330, 480, 168, 158},  // 10 newspaper_page
    {9,  184, 464, 182, 172},  // 11 newspaper_rule
    {9,  224, 472, 210, 166},  // 12 newspaper_band
    {7,  321, 463, 266, 368},  // 13 newspaper_photo_ground
}};
// clang-format on
static_assert(RectangleTable.size() ==
              static_cast<std::size_t>(Rectangle::newspaper_photo_ground) + 1);

constexpr int title_column = 32;

}  // namespace

void Screen::fill(Rectangle rectangle) {
  const TableRect& rect = RectangleTable[static_cast<std::size_t>(rectangle)];
  fill_rect(rect.left, rect.top, rect.right, rect.bottom, static_cast<std::uint8_t>(rect.colour),
            0xFF);
}

void Screen::draw_title_bar() {
  fill(Rectangle::title_bar);
  print({0, title_column}, Message::title, colour::white);
}

void Screen::draw_plain_background() {
  fill(Rectangle::plain_background);
  fill(Rectangle::message_band);
  draw_title_bar();
}

void Screen::draw_scene_background() {
  fill(Rectangle::street_ground);
  fill(Rectangle::sky);
  draw_title_bar();
}

// Bands four pixels thick, from 6 pixels into the corner cells' rows.
void Screen::draw_frame(Cell top_left, Cell bottom_right) {
  const int top = cell_height * top_left.row + 6;
  const int bottom = cell_height * bottom_right.row + 6;
  const int left = cell_width * top_left.column;
  const int right = cell_width * bottom_right.column - 1;
  const auto band = [&](int x1, int y1, int x2, int y2) {
    fill_rect(x1, y1, x2, y2, colour::black, 0xFF);
  };
  band(left, top, right, top + 3);        // top band
  band(left, top + 28, right, top + 31);  // rule under the heading line
  band(left, bottom, right, bottom + 3);  // bottom band
  band(left, top, left + 4, bottom);      // left band
  band(right - 4, top, right, bottom);    // right band
}

}  // namespace td
