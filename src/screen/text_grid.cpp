#include "screen/text_grid.hpp"

#include "screen/font.hpp"

namespace td {
namespace {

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
    glyph_by_hash_.emplace(hash_rows(font[code]), static_cast<char>(code));
  }
}

CellReading TextGridReader::read_cell(const VideoPage& page, int row, int col) const {
  std::array<std::array<std::uint8_t, glyph_rows>, 16> masks{};
  std::uint16_t colours_present = 0;
  for (int r = 0; r < glyph_rows; ++r) {
    const int offset = (row * glyph_rows + r) * bytes_per_row + col;
    for (int colour = 0; colour < 16; ++colour) {
      std::uint8_t mask = 0xFF;
      for (int plane = 0; plane < 4; ++plane) {
        const std::uint8_t bits = page.planes[plane][offset];
        mask &= (colour >> plane & 1) ? bits : static_cast<std::uint8_t>(~bits);
      }
      masks[colour][r] = mask;
      if (mask != 0) colours_present = static_cast<std::uint16_t>(colours_present | 1u << colour);
    }
  }
  for (int colour = 0; colour < 16; ++colour) {
    if ((colours_present >> colour & 1) == 0) continue;
    const auto found = glyph_by_hash_.find(hash_rows(masks[colour]));
    if (found != glyph_by_hash_.end() &&
        glyphs_[static_cast<unsigned char>(found->second)] == masks[colour]) {
      return {found->second, static_cast<std::uint8_t>(colour)};
    }
  }
  return {' ', 0};
}

std::string TextGridReader::read_page(const VideoPage& page) const {
  std::string text;
  text.reserve((bytes_per_row + 1) * 25);
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < bytes_per_row; ++col) text += read_cell(page, row, col).character;
    text += '\n';
  }
  return text;
}

}  // namespace td
