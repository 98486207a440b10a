// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/text_grid.hpp"

#include "screen/font.hpp"

namespace td {
namespace {

// Recognises text by its pixels. The constructor copies the font's glyphs and indexes them by
// hash; read_cell splits a cell's four planes into one bit mask per colour and looks the masks up;
// read_page joins the results. The tables are filled once and only read afterwards. Code 32 needs
// no entry, since an unmatched cell already reads as a space.
constexpr int first_text_code = 33;
constexpr int last_text_code = 125;

template <typename Rows>
std::uint64_t hash_rows(const Rows& rows) {
  std::uint64_t hash = 1469598103934665603ULL;
  for (const std::uint8_t byte : rows) hash = (hash ^ byte) * 1099511628211ULL;
  return hash;
}

}  // namespace

TextGridReader::TextGridReader() {
  const FontTable& font = font_table();
  for (int code = first_text_code; code <= last_text_code; ++code) {
    glyphs_[code] = font[code];
    // emplace keeps the first entry for a hash, so of two codes with the same glyph the lower is
    // reported.
    glyph_by_hash_.emplace(hash_rows(font[code]), static_cast<char>(code));
  }
}

CellReading TextGridReader::read_cell(const VideoPage& page, int row, int col) const {
  // The cell's bytes in the four planes, and whether it is one colour all
  // over (most cells are), which is never text.
  std::array<std::array<std::uint8_t, 4>, glyph_rows> bytes{};
  bool one_colour = true;
  for (int r = 0; r < glyph_rows; ++r) {
    const auto offset = static_cast<std::size_t>((row * glyph_rows + r) * bytes_per_row + col);
    for (std::size_t plane = 0; plane < 4; ++plane) {
      const std::uint8_t b = page.planes[plane][offset];
      bytes[static_cast<std::size_t>(r)][plane] = b;
      // Every row must repeat row 0's plane bytes, each all clear or all set. Row 0 compares with
      // itself, so the byte has to be stored first.
      one_colour = one_colour && (b == 0 || b == 0xFF) && b == bytes[0][plane];
    }
  }
  if (one_colour) return {' ', 0};

  // The pixels of each colour, row by row: colour c's mask is the AND of
  // every plane or its complement, as c's bits say; pairs of planes first.
  std::array<std::array<std::uint8_t, glyph_rows>, 16> masks{};
  std::uint16_t colours_present = 0;
  for (std::size_t r = 0; r < glyph_rows; ++r) {
    const auto [p0, p1, p2, p3] = bytes[r];
    // Colour 5 is binary 0101, so its mask is low[1] & high[1]: planes 0 and 2 set, 1 and 3 clear.
    const std::array<std::uint8_t, 4> low = {
        static_cast<std::uint8_t>(~p0 & ~p1), static_cast<std::uint8_t>(p0 & ~p1),
        static_cast<std::uint8_t>(~p0 & p1), static_cast<std::uint8_t>(p0 & p1)};
    const std::array<std::uint8_t, 4> high = {
        static_cast<std::uint8_t>(~p2 & ~p3), static_cast<std::uint8_t>(p2 & ~p3),
        static_cast<std::uint8_t>(~p2 & p3), static_cast<std::uint8_t>(p2 & p3)};
    for (std::size_t colour = 0; colour < 16; ++colour) {
      const auto mask = static_cast<std::uint8_t>(low[colour & 3] & high[colour >> 2]);
      masks[colour][r] = mask;
      if (mask != 0) colours_present = static_cast<std::uint16_t>(colours_present | 1u << colour);
    }
  }
  for (std::size_t colour = 0; colour < 16; ++colour) {
    if ((colours_present >> colour & 1) == 0) continue;
    const auto found = glyph_by_hash_.find(hash_rows(masks[colour]));
    // Different rows can share a hash, so the stored glyph is compared in full before the
    // character is accepted.
    if (found != glyph_by_hash_.end() &&
        glyphs_[static_cast<unsigned char>(found->second)] == masks[colour]) {
      return {found->second, static_cast<std::uint8_t>(colour)};
    }
  }
  return {' ', 0};
}

std::string TextGridReader::read_page(const VideoPage& page) const {
  std::string text;
  text.reserve((text_columns + 1) * text_rows);
  for (int row = 0; row < text_rows; ++row) {
    for (int col = 0; col < text_columns; ++col) text += read_cell(page, row, col).character;
    text += '\n';
  }
  return text;
}

}  // namespace td
