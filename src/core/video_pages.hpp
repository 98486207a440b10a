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

  // The same for count consecutive bytes of a row with one mask, a word at
  // a time.
  void write_run(int offset, int count, std::uint8_t mask, std::uint8_t colour) {
    for (int plane = 0; plane < 4; ++plane) {
      std::uint8_t* bytes = planes[plane].data() + offset;
      const bool on = (colour >> plane & 1) != 0;
      if (mask == 0xFF && count >= 8) {
        std::memset(bytes, on ? 0xFF : 0x00, static_cast<std::size_t>(count));
        continue;
      }
      int i = 0;
      for (; i + 8 <= count; i += 8) write_word<std::uint64_t>(bytes + i, mask, on);
      if (i + 4 <= count) {
        write_word<std::uint32_t>(bytes + i, mask, on);
        i += 4;
      }
      if (i + 2 <= count) {
        write_word<std::uint16_t>(bytes + i, mask, on);
        i += 2;
      }
      if (i < count) write_word<std::uint8_t>(bytes + i, mask, on);
    }
  }

  // Sets the pixels selected by within at offset to two colours: those in
  // mask to on, the others to off.
  void write_two_colours(int offset, std::uint8_t within, std::uint8_t mask, std::uint8_t on,
                         std::uint8_t off) {
    for (int plane = 0; plane < 4; ++plane) {
      std::uint8_t& byte = planes[plane][offset];
      byte = static_cast<std::uint8_t>((byte & ~within) |
                                       (within & two_colours(plane, mask, on, off)));
    }
  }

  // The same for count consecutive bytes wholly.
  void write_run_in_two_colours(int offset, int count, std::uint8_t mask, std::uint8_t on,
                                std::uint8_t off) {
    for (int plane = 0; plane < 4; ++plane) {
      std::memset(planes[plane].data() + offset, two_colours(plane, mask, on, off),
                  static_cast<std::size_t>(count));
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

 private:
  // A plane's byte of pixels in two colours: on where mask has its bit.
  static std::uint8_t two_colours(int plane, std::uint8_t mask, std::uint8_t on, std::uint8_t off) {
    return static_cast<std::uint8_t>(((on >> plane & 1) ? mask : 0) |
                                     ((off >> plane & 1) ? ~mask : 0));
  }

  // Sets the bits of mask in every byte of a word to the plane's bit.
  template <typename Word>
  static void write_word(std::uint8_t* at, std::uint8_t mask, bool on) {
    constexpr auto every_byte = static_cast<Word>(static_cast<Word>(~Word{0}) / 0xFF);
    const auto spread = static_cast<Word>(every_byte * mask);
    Word word;
    std::memcpy(&word, at, sizeof word);
    word = static_cast<Word>((word & ~spread) | (on ? spread : 0));
    std::memcpy(at, &word, sizeof word);
  }
};

using VideoPages = std::array<VideoPage, page_count>;

// The default EGA palette as 0xRRGGBB, used by every frontend and screenshot.
constexpr std::array<std::uint32_t, 16> ega_palette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

}  // namespace td
