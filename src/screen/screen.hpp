// The screen output subsystem: the two pages, the text state and message
// table, the drawing primitives, the backgrounds and frames, the city scene
// and the figures. Everything draws into draw_page.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/video_pages.hpp"
#include "screen/font.hpp"
#include "screen/message_table.hpp"
#include "screen/pictures.hpp"

namespace td {

namespace colour {
constexpr std::uint8_t black = 0;
constexpr std::uint8_t blue = 1;
constexpr std::uint8_t brown = 6;
constexpr std::uint8_t light_grey = 7;
constexpr std::uint8_t dark_grey = 8;
constexpr std::uint8_t light_blue = 9;
constexpr std::uint8_t light_cyan = 11;
constexpr std::uint8_t light_red = 12;
constexpr std::uint8_t yellow = 14;
constexpr std::uint8_t white = 15;
}  // namespace colour

constexpr int grid_columns = 80;
constexpr int grid_rows = 25;
constexpr int cell_width = 8;
constexpr int cell_height = 14;

// One entry of the RectangleTable, in its stored field order.
struct TableRect {
  std::uint16_t colour;
  std::uint16_t bottom;
  std::uint16_t right;
  std::uint16_t top;
  std::uint16_t left;
};

constexpr int rectangle_count = 15;
constexpr int frame_work_rect = 14;

// The RectangleTable as the program starts (entry 14 is draw_frame's work entry).
const std::array<TableRect, rectangle_count>& initial_rectangle_table();

class Screen {
 public:
  Screen() = default;
  // Not copyable: the mirrored bull's elements point into this screen's own
  // storage.
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // --- pages -------------------------------------------------------------
  VideoPages pages{};
  std::uint8_t draw_page = 0;

  // --- text state ----------------------------------------------------------
  std::uint8_t cursor_row = 0;
  std::uint8_t cursor_col = 0;
  std::uint8_t text_colour = 0;
  std::uint16_t current_message = 0;
  std::uint8_t line_start_col = 0;
  std::uint8_t input_row = 0;
  std::uint8_t input_col = 0;
  MessageTable messages;

  // Where blit_bitmap and draw_glyph read their pixel bytes.
  const std::uint8_t* bitmap_source = nullptr;

  // --- text output ---------------------------------------------------------
  void print_message();
  void draw_char(std::uint8_t code);
  void echo_char(std::uint8_t code);
  void draw_glyph(int x1, int y1, int x2, int y2, std::uint8_t colour);
  int pixel_offset(int x, int y) const { return y * bytes_per_row + x / 8; }

  // Sets the cursor and prints one message: the usual way to place a text.
  void print_at(int row, int col, int message);

  // --- drawing primitives ----------------------------------------------------
  void fill_rect(int x1, int y1, int x2, int y2, std::uint8_t colour, std::uint8_t pattern);
  void blit_bitmap(int x1, int y1, int x2, int y2, std::uint8_t colour);
  void draw_line(int x1, int y1, int x2, int y2, std::uint8_t colour);

  // --- backgrounds and frames -----------------------------------------------
  std::array<TableRect, rectangle_count> rectangles = initial_rectangle_table();
  std::uint16_t rect_index = 0;
  void fill_table_rect();
  void fill_table_rect(int index) {
    rect_index = static_cast<std::uint16_t>(index);
    fill_table_rect();
  }
  void draw_title_bar();
  void draw_plain_background();
  void draw_scene_background();
  void clear_portfolio_fields();
  void draw_frame(int top_row, int left_col, int bottom_row, int right_col);

  // --- city scene ------------------------------------------------------------
  void draw_city_scene();
  // The title screen's picture, which the newspaper stands on too: the
  // street background and scene, the bull at the left, the bear at the right.
  void draw_street_scene();

  // --- pictures --------------------------------------------------------------
  PictureLayoutTable picture_layout = stored_picture_layout();
  CellPosition picture_origin{0, 0};
  std::uint8_t element_index = 0;
  std::uint16_t picture_colour = 0;
  void draw_picture_element();
  void draw_bear();
  void draw_bull();
  void draw_newspaper_art();
  void draw_bull_photo();
  void draw_bear_photo();
  void mirror_bull();
  // Sets the origin and first element of a figure before it is drawn.
  void place_figure(int origin, int first_element) {
    picture_origin = PictureOrigins[origin];
    element_index = static_cast<std::uint8_t>(first_element);
  }

 private:
  VideoPage& target() { return pages[draw_page]; }
  void draw_elements(const std::uint8_t* colours, int count);
  // Storage of the mirrored bull's bitmaps, filled by mirror_bull.
  std::array<std::vector<std::uint8_t>, bull_element_count> mirrored_bitmaps_;
};

}  // namespace td
