// SPDX-License-Identifier: GPL-3.0-or-later
// The two EGA display pages of mode 10h, kept as four bit planes each.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace td {

constexpr int screen_width = 640;
constexpr int screen_height = 350;
constexpr int bytes_per_row = screen_width / 8;
constexpr int plane_bytes = bytes_per_row * screen_height;
constexpr int page_count = 2;

// The text grid over a page: 80 columns by 25 rows of cells 8 pixels wide
// and 14 high, each starting on a byte of the page.
constexpr int text_columns = 80;
constexpr int text_rows = 25;
constexpr int cell_width = 8;
constexpr int cell_height = 14;

// One page: pixel (x, y) is bit 7 - (x mod 8) of byte 80y + x / 8 in each
// plane; the four plane bits together are the pixel's colour index.
struct VideoPage {
  std::array<std::array<std::uint8_t, plane_bytes>, 4> planes{};
  // Grows by one with every drawing operation on the page, so that a
  // frontend can tell cheaply whether the page changed since it last looked.
  std::uint64_t generation = 0;

  // Sets the pixels selected by mask in the byte at offset to colour, and
  // leaves the others as they are (the adapter's Bit Mask and Set/Reset).
  void write_masked(int offset, std::uint8_t mask, std::uint8_t colour) {
    for (int plane = 0; plane < 4; ++plane) {
      std::uint8_t& byte = planes[plane][offset];
      const auto set = static_cast<std::uint8_t>((colour >> plane & 1) ? mask : 0);
      byte = static_cast<std::uint8_t>((byte & ~mask) | set);
    }
  }

  // The same for count consecutive bytes of a row with one mask.
  void write_run(int offset, int count, std::uint8_t mask, std::uint8_t colour) {
    for (int plane = 0; plane < 4; ++plane) {
      std::uint8_t* bytes = planes[plane].data() + offset;
      if (mask == 0xFF) {
        std::memset(bytes, (colour >> plane & 1) ? 0xFF : 0x00, static_cast<std::size_t>(count));
        continue;
      }
      const auto set = static_cast<std::uint8_t>((colour >> plane & 1) ? mask : 0);
      const auto keep = static_cast<std::uint8_t>(~mask);
      // Eight bytes at a time, then the rest one by one.
      constexpr std::uint64_t every_byte = 0x0101010101010101ULL;
      int i = 0;
      for (; i + 8 <= count; i += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, bytes + i, sizeof eight);
        eight = (eight & keep * every_byte) | set * every_byte;
        std::memcpy(bytes + i, &eight, sizeof eight);
      }
      for (; i < count; ++i) bytes[i] = static_cast<std::uint8_t>((bytes[i] & keep) | set);
    }
  }

  std::uint8_t pixel(int x, int y) const {
    const int offset = y * bytes_per_row + x / 8;
    const int bit = 7 - x % 8;
    std::uint8_t colour = 0;
    for (int plane = 0; plane < 4; ++plane) {
      colour = static_cast<std::uint8_t>(colour | ((planes[plane][offset] >> bit & 1) << plane));
    }
    return colour;
  }
};

using VideoPages = std::array<VideoPage, page_count>;

// The default EGA palette as 0xRRGGBB, used by every frontend and screenshot.
constexpr std::array<std::uint32_t, 16> ega_palette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

}  // namespace td
