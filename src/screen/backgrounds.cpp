// The two screen backgrounds, the title bar, the erasing rectangles and the
// black frame of the tables, all from the RectangleTable.
#include "screen/screen.hpp"

namespace td {
namespace {

// colour, bottom, right, top, left: the stored field order.
constexpr std::array<TableRect, rectangle_count> RectangleTable = {{
    {0, 349, 639, 0, 0},       // 0: black screen under the opening text
    {7, 349, 639, 0, 0},       // 1: ground of the street scene
    {11, 349, 639, 0, 0},      // 2: the plain background
    {9, 144, 639, 15, 0},      // 3: sky of the street scene
    {1, 14, 639, 0, 0},        // 4: title bar
    {12, 28, 639, 15, 0},      // 5: message band, also the error line's eraser
    {11, 195, 527, 98, 368},   // 6: shares and values columns of the portfolio
    {11, 251, 319, 224, 232},  // 7: market value and cash of the portfolio
    {11, 321, 639, 266, 0},    // 8: dialogue lines of the portfolio
    {11, 55, 511, 42, 352},    // 9: the player's name on the portfolio
    {15, 330, 480, 168, 158},  // 10: the newspaper page
    {9, 184, 464, 182, 172},   // 11: rule under the newspaper's motto
    {9, 224, 472, 210, 166},   // 12: band of the newspaper's tagline
    {7, 321, 463, 266, 368},   // 13: ground of the newspaper photo
    {0, 0, 0, 0, 0},           // 14: work entry of draw_frame
}};

constexpr int title_bar_rect = 4;
constexpr int title_col = 32;

}  // namespace

const std::array<TableRect, rectangle_count>& initial_rectangle_table() { return RectangleTable; }

void Screen::fill_table_rect() {
  const TableRect& rect = rectangles[rect_index];
  fill_rect(rect.left, rect.top, rect.right, rect.bottom, static_cast<std::uint8_t>(rect.colour),
            0xFF);
}

void Screen::draw_title_bar() {
  fill_table_rect(title_bar_rect);
  text_colour = colour::white;
  print_at(0, title_col, msg::title);
}

void Screen::draw_plain_background() {
  fill_table_rect(2);
  fill_table_rect(5);
  draw_title_bar();
}

void Screen::draw_scene_background() {
  fill_table_rect(1);
  fill_table_rect(3);
  draw_title_bar();
}

void Screen::clear_portfolio_fields() {
  fill_table_rect(6);
  fill_table_rect(7);
  fill_table_rect(8);
}

void Screen::draw_frame(int top_row, int left_col, int bottom_row, int right_col) {
  const int top = 14 * top_row + 6;
  const int bottom = 14 * bottom_row + 6;
  const int left = 8 * left_col;
  const int right = 8 * right_col - 1;
  const auto band = [&](int x1, int y1, int x2, int y2) {
    rectangles[frame_work_rect] = {colour::black, static_cast<std::uint16_t>(y2),
                                   static_cast<std::uint16_t>(x2), static_cast<std::uint16_t>(y1),
                                   static_cast<std::uint16_t>(x1)};
    fill_table_rect(frame_work_rect);
  };
  band(left, top, right, top + 3);        // top band
  band(left, top + 28, right, top + 31);  // rule under the heading line
  band(left, bottom, right, bottom + 3);  // bottom band
  band(left, top, left + 4, bottom);      // left band
  band(right - 4, top, right, bottom);    // right band
}

}  // namespace td
