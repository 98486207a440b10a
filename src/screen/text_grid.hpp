// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a page back as 25 lines of 80 characters: a cell whose pixels of
// one colour form exactly the glyph of a printable character reads as that
// character (the lowest such colour counts); every other cell as a space.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "core/video_pages.hpp"

namespace td {

struct CellReading {
  char character;       // ' ' when the cell is not text
  std::uint8_t colour;  // the glyph's colour, when it is text
};

class TextGridReader {
 public:
  TextGridReader();

  CellReading read_cell(const VideoPage& page, int row, int col) const;
  // 25 lines of exactly 80 characters, each followed by a newline.
  std::string read_page(const VideoPage& page) const;

 private:
  std::unordered_map<std::uint64_t, char> glyph_by_hash_;
  std::array<std::array<std::uint8_t, 14>, 128> glyphs_{};
};

}  // namespace td
