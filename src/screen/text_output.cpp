// Text on the graphics screen: messages, characters and the input echo.
#include "screen/screen.hpp"

namespace td {

void Screen::print_message() {
  const std::string_view text = messages.text(current_message);
  line_start_col = cursor_col;
  for (const char byte : text) {
    switch (byte) {
      case '\r':
        cursor_col = line_start_col;
        break;
      case '\n':
        ++cursor_row;
        break;
      default:
        draw_char(static_cast<std::uint8_t>(byte));
        ++cursor_col;
    }
  }
}

void Screen::print_at(int row, int col, int message) {
  cursor_row = static_cast<std::uint8_t>(row);
  cursor_col = static_cast<std::uint8_t>(col);
  current_message = static_cast<std::uint16_t>(message);
  print_message();
}

void Screen::draw_char(std::uint8_t code) {
  bitmap_source = font_table()[code].data();
  const int x = cell_width * cursor_col;
  const int y = cell_height * cursor_row;
  draw_glyph(x, y, x + cell_width - 1, y + cell_height - 1, text_colour);
}

void Screen::echo_char(std::uint8_t code) {
  cursor_row = input_row;
  cursor_col = input_col;
  draw_char(code);
}

void Screen::draw_glyph(int x1, int y1, int /*x2*/, int /*y2*/, std::uint8_t colour) {
  VideoPage& page = target();
  int offset = pixel_offset(x1, y1);
  for (int row = 0; row < glyph_rows; ++row, offset += bytes_per_row) {
    const std::uint8_t mask = bitmap_source[row];
    if (mask != 0) page.write_masked(offset, mask, colour);
  }
  ++page.generation;
}

}  // namespace td
