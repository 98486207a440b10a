// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing primitives: patterned rectangles, bitmaps and lines, each in
// one colour and setting only the pixels it chooses.
#include <cstdlib>
#include <utility>

#include "screen/screen.hpp"

namespace td {
namespace {

constexpr std::uint8_t rotate_right(std::uint8_t value, int places) {
  places &= 7;
  return static_cast<std::uint8_t>((value >> places) | (value << (8 - places)));
}

// The bytes of a rectangle's rows from x1 to x2: a partly covered byte at
// either edge and the run of whole bytes between them. Every pixel ends as if
// the rectangle were walked byte column by byte column; walking it row by
// row gives the same pixels and lets a whole row's run be written in one
// pass per plane.
struct RowBytes {
  int left_byte = 0;
  std::uint8_t left_edge = 0;   // 0: none
  int first_byte = 0;           // of the run
  int run_end = 0;              // one past the run, and the right edge's byte
  std::uint8_t right_edge = 0;  // 0: none
};

RowBytes row_bytes_of(int x1, int x2) {
  int first_byte = x1 / 8;
  const int last_byte = x2 / 8;
  std::uint8_t left_edge = 0;
  std::uint8_t right_edge = 0;
  const int left_skip = x1 % 8;
  if (left_skip != 0) {
    left_edge = static_cast<std::uint8_t>(0xFF >> left_skip);
    if (last_byte == first_byte) {
      const int beyond = 7 - x2 % 8;
      left_edge = static_cast<std::uint8_t>((left_edge >> beyond) << beyond);
    }
  }
  int run_end = (x2 + 1) / 8;  // one past the last whole byte
  if ((x2 + 1) % 8 != 0 && !(left_skip != 0 && last_byte == first_byte)) {
    right_edge = static_cast<std::uint8_t>(0xFF << (8 - (x2 + 1) % 8));
  }
  const int left_byte = first_byte;
  if (left_skip != 0) ++first_byte;
  if (run_end < first_byte) run_end = first_byte;

  return {left_byte, left_edge, first_byte, run_end, right_edge};
}

}  // namespace

void Screen::fill_rect(int x1, int y1, int x2, int y2, std::uint8_t colour, std::uint8_t pattern) {
  if (x2 < x1) return;
  if (composing_later_) {
    const KeptDrawing drawing{KeptDrawing::Kind::rectangle,
                              colour,
                              pattern,
                              static_cast<std::int16_t>(x1),
                              static_cast<std::int16_t>(y1),
                              static_cast<std::int16_t>(x2),
                              static_cast<std::int16_t>(y2),
                              0,
                              nullptr};
    const bool whole_page =
        x1 == 0 && y1 == 0 && x2 == screen_width - 1 && y2 == screen_height - 1 && pattern == 0xFF;
    return whole_page ? keep_whole_page(drawing) : keep(drawing);
  }
  VideoPage& page = target();
  const RowBytes row = row_bytes_of(x1, x2);
  const bool whole_rows = row.first_byte == 0 && row.run_end == bytes_per_row && row.left_edge == 0;
  if (pattern == 0xFF && whole_rows) {
    // Solid and as wide as the screen: the rows are one block of memory.
    page.write_run(y1 * bytes_per_row, (y2 - y1 + 1) * bytes_per_row, 0xFF, colour);
    ++page.generation;
    return;
  }
  for (int y = y1; y <= y2; ++y) {
    const std::uint8_t mask = rotate_right(pattern, y - y1 + 1);
    if (mask == 0) continue;
    const int at = y * bytes_per_row;
    if (row.left_edge != 0) page.write_masked(at + row.left_byte, mask & row.left_edge, colour);
    if (row.run_end > row.first_byte) {
      page.write_run(at + row.first_byte, row.run_end - row.first_byte, mask, colour);
    }
    if (row.right_edge != 0) page.write_masked(at + row.run_end, mask & row.right_edge, colour);
  }
  ++page.generation;
}

void Screen::fill_rect_in_two_colours(int x1, int y1, int x2, int y2, std::uint8_t on,
                                      std::uint8_t off, std::uint8_t pattern) {
  if (x2 < x1) return;
  if (composing_later_) {
    fill_rect(x1, y1, x2, y2, off, 0xFF);
    return fill_rect(x1, y1, x2, y2, on, pattern);
  }
  VideoPage& page = target();
  const RowBytes row = row_bytes_of(x1, x2);
  for (int y = y1; y <= y2; ++y) {
    const std::uint8_t mask = rotate_right(pattern, y - y1 + 1);
    const int at = y * bytes_per_row;
    if (row.left_edge != 0) {
      page.write_two_colours(at + row.left_byte, row.left_edge, mask, on, off);
    }
    if (row.run_end > row.first_byte) {
      const int count = row.run_end - row.first_byte;
      page.write_run_in_two_colours(at + row.first_byte, count, mask, on, off);
    }
    if (row.right_edge != 0) {
      page.write_two_colours(at + row.run_end, row.right_edge, mask, on, off);
    }
  }
  ++page.generation;
}

const std::uint8_t* Screen::blit_bitmap(int x1, int y1, int x2, int y2, const std::uint8_t* bytes,
                                        std::uint8_t colour) {
  const int width_bytes = (x2 + 1 - x1) / 8;
  const int height = y2 - y1 + 1;
  if (composing_later_) {
    keep({KeptDrawing::Kind::bitmap, colour, 0, static_cast<std::int16_t>(x1),
          static_cast<std::int16_t>(y1), static_cast<std::int16_t>(x2),
          static_cast<std::int16_t>(y2), 0, bytes});
    return width_bytes > 0 && height > 0 ? bytes + width_bytes * height : bytes;
  }
  VideoPage& page = target();
  for (int column = 0; column < width_bytes; ++column) {
    int offset = pixel_offset(x1, y1) + column;
    for (int row = 0; row < height; ++row, offset += bytes_per_row) {
      const std::uint8_t mask = *bytes++;
      if (mask != 0) page.write_masked(offset, mask, colour);
    }
  }
  ++page.generation;
  return bytes;
}

void Screen::draw_line(int x1, int y1, int x2, int y2, std::uint8_t colour) {
  if (composing_later_) {
    return keep({KeptDrawing::Kind::line, colour, 0, static_cast<std::int16_t>(x1),
                 static_cast<std::int16_t>(y1), static_cast<std::int16_t>(x2),
                 static_cast<std::int16_t>(y2), 0, nullptr});
  }
  VideoPage& page = target();
  if (x2 < x1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const int dx = x2 - x1;
  const int dy = std::abs(y2 - y1);
  const int row_step = y2 >= y1 ? bytes_per_row : -bytes_per_row;
  int offset = pixel_offset(x1, y1);
  auto bit = static_cast<std::uint8_t>(0x80 >> (x1 % 8));
  const auto step_right = [&] {
    bit = static_cast<std::uint8_t>(bit >> 1);
    if (bit == 0) {
      bit = 0x80;
      ++offset;
    }
  };

  if (dx == 0) {
    for (int i = 0; i <= dy; ++i, offset += row_step) page.write_masked(offset, bit, colour);
  } else if (dy == 0) {
    // The right end point is left out: pixels x1 to x2 - 1.
    int remaining = dx;
    const int left_skip = x1 % 8;
    if (left_skip != 0) {
      const int count = std::min(remaining, 8 - left_skip);
      const auto mask =
          static_cast<std::uint8_t>((0xFF >> left_skip) & (0xFF << (8 - left_skip - count)));
      page.write_masked(offset++, mask, colour);
      remaining -= count;
    }
    for (; remaining >= 8; remaining -= 8) page.write_masked(offset++, 0xFF, colour);
    if (remaining > 0)
      page.write_masked(offset, static_cast<std::uint8_t>(0xFF << (8 - remaining)), colour);
  } else if (dx > dy) {
    // The pixels that fall in one byte are set together.
    int error = 2 * dy - dx;
    std::uint8_t bits = 0;
    for (int i = 0; i <= dx; ++i) {
      bits = static_cast<std::uint8_t>(bits | bit);
      const int at = offset;
      step_right();
      if (error < 0) {
        error += 2 * dy;
      } else {
        error += 2 * dy - 2 * dx;
        offset += row_step;
      }
      if (offset != at) {
        page.write_masked(at, bits, colour);
        bits = 0;
      }
    }
    if (bits != 0) page.write_masked(offset, bits, colour);
  } else {
    int error = 2 * dx - dy;
    for (int i = 0; i <= dy; ++i) {
      page.write_masked(offset, bit, colour);
      offset += row_step;
      if (error < 0) {
        error += 2 * dx;
      } else {
        error += 2 * dx - 2 * dy;
        step_right();
      }
    }
  }
  ++page.generation;
}

}  // namespace td
