// SPDX-License-Identifier: GPL-3.0-or-later
// Text on the graphics screen: texts and single characters in the font.
#include "screen/screen.hpp"

namespace td {

Cell Screen::draw_text(Cell at, std::string_view text, std::uint8_t colour) {
  Cell cursor = at;
  for (const char byte : text) {
    switch (byte) {
      case '\r':
        cursor.column = at.column;
        break;
      case '\n':
        ++cursor.row;
        break;
      default:
        draw_char(cursor, static_cast<std::uint8_t>(byte), colour);
        ++cursor.column;
    }
  }
  return cursor;
}

// The font has no glyphs past code 126; no text of the game holds one, and
// any other code draws as a blank.
void Screen::draw_char(Cell cell, std::uint8_t code, std::uint8_t colour) {
  static constexpr Glyph blank{};
  const Glyph& glyph = code < font_glyph_count ? font_table()[code] : blank;
  draw_glyph(cell_width * cell.column, cell_height * cell.row, glyph, colour);
}

void Screen::draw_glyph(int x, int y, const Glyph& glyph, std::uint8_t colour) {
  if (composing_later_) {
    return keep({KeptDrawing::Kind::glyph, colour, 0, static_cast<std::int16_t>(x),
                 static_cast<std::int16_t>(y), 0, 0, 0, &glyph});
  }
  VideoPage& page = target();
  int offset = pixel_offset(x, y);
  for (int row = 0; row < glyph_rows; ++row, offset += bytes_per_row) {
    const std::uint8_t mask = glyph[static_cast<std::size_t>(row)];
    if (mask != 0) page.write_masked(offset, mask, colour);
  }
  ++page.generation;
}

}  // namespace td
