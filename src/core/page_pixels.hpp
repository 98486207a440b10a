// SPDX-License-Identifier: GPL-3.0-or-later
// The pixels of a page as colour indices, from its four bit planes: the one
// place where the window, the browser, the terminal and the screenshots
// turn planes into pixels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/video_pages.hpp"

namespace td {
namespace page_pixels {

// Bit 7 - i of a plane byte (pixel i from the left) moved to bit 0 of byte i
// of a word, so that four planes shifted by their number and or-ed give the
// eight colour indices at once.
constexpr std::array<std::uint64_t, 256> spread_bits = [] {
  std::array<std::uint64_t, 256> table{};
  for (std::size_t bits = 0; bits < table.size(); ++bits) {
    for (int i = 0; i < 8; ++i)
      table[bits] |= static_cast<std::uint64_t>(bits >> (7 - i) & 1) << (8 * i);
  }
  return table;
}();

}  // namespace page_pixels

// The colour indices of the eight pixels of the video byte at offset, from
// the left.
inline std::array<std::uint8_t, 8> byte_colours(const VideoPage& page, int offset) {
  const auto at = static_cast<std::size_t>(offset);
  const auto& spread = page_pixels::spread_bits;
  const std::uint64_t indices = spread[page.planes[0][at]] | spread[page.planes[1][at]] << 1 |
                                spread[page.planes[2][at]] << 2 | spread[page.planes[3][at]] << 3;
  std::array<std::uint8_t, 8> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    colours[i] = static_cast<std::uint8_t>(indices >> (8 * i));
  }
  return colours;
}

// Every pixel of the page through a palette of 16 values: pixel (x, y) at
// out[y * pitch + x].
template <typename Pixel>
void paint_page(const VideoPage& page, const std::array<Pixel, 16>& palette, Pixel* out,
                std::ptrdiff_t pitch) {
  for (int y = 0; y < screen_height; ++y) {
    Pixel* row = out + y * pitch;
    for (int column = 0; column < bytes_per_row; ++column) {
      for (const std::uint8_t colour : byte_colours(page, y * bytes_per_row + column)) {
        *row++ = palette[colour];
      }
    }
  }
}

}  // namespace td
