// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/screen_png.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include "core/video_pages.hpp"
#include "support/run_game.hpp"

namespace td::testing {
namespace {

// Takes a PNG apart by hand and turns it into one palette index per pixel. read_screen_png walks
// the file's chunks, whose numbers big_endian reads, collects the header, the palette and the
// packed data, and unpacks the data only after the last chunk. nearest_ega stands apart from this
// and matches one RGB pixel to the EGA palette.
std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

}  // namespace

ScreenPng read_screen_png(const std::filesystem::path& path) {
  const std::string file = read_file(path);
  ScreenPng png;
  std::string packed;
  // The chunks start after the 8-byte signature. Each has a 4-byte length, a 4-byte type, its data
  // and a 4-byte checksum, hence the step of 12 + length; the checksum is not looked at.
  for (std::size_t at = 8; at + 8 <= file.size();) {
    const std::uint32_t length = big_endian(file, at);
    const std::string type = file.substr(at + 4, 4);
    const std::string data = file.substr(at + 8, length);
    if (type == "IHDR") {
      png.width = static_cast<int>(big_endian(data, 0));
      png.height = static_cast<int>(big_endian(data, 4));
      EXPECT_EQ(data[8], 4) << "bit depth";
      EXPECT_EQ(data[9], 3) << "indexed colour";
    }
    if (type == "PLTE") png.palette = data;
    // The image data may be split over several chunks that form one zlib stream, so they are
    // joined before unpacking.
    if (type == "IDAT") packed += data;
    at += 12 + length;
  }
  // Two pixels a byte plus the filter byte in front: a width of 640 gives 321 bytes. This counts
  // on an even width.
  const std::size_t row_bytes = static_cast<std::size_t>(png.width) / 2 + 1;
  std::vector<std::uint8_t> raw(row_bytes * static_cast<std::size_t>(png.height));
  uLongf raw_size = static_cast<uLongf>(raw.size());
  EXPECT_EQ(uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef*>(packed.data()),
                       static_cast<uLong>(packed.size())),
            Z_OK);
  for (int y = 0; y < png.height; ++y) {
    const std::uint8_t* row = raw.data() + static_cast<std::size_t>(y) * row_bytes;
    EXPECT_EQ(row[0], 0) << "filter of row " << y;
    for (int x = 0; x < png.width; ++x) {
      // The left pixel of a pair is in the high four bits: 0x4E gives 4, then 14.
      png.indices.push_back(static_cast<std::uint8_t>((row[1 + x / 2] >> (x % 2 ? 0 : 4)) & 0x0F));
    }
  }
  return png;
}

std::uint8_t nearest_ega(const std::uint8_t* rgb) {
  std::uint8_t best = 0;
  // Larger than any real distance, which is at most 3 * 255 * 255 = 195075, so colour 0 is taken
  // at first. On a tie the lower index stays.
  int best_distance = 1 << 30;
  for (std::uint8_t i = 0; i < 16; ++i) {
    int distance = 0;
    for (int c = 0; c < 3; ++c) {
      const int d =
          static_cast<int>(rgb[c]) - static_cast<int>(ega_palette[i] >> (16 - 8 * c) & 0xFF);
      distance += d * d;
    }
    if (distance < best_distance) {
      best_distance = distance;
      best = i;
    }
  }
  return best;
}

}  // namespace td::testing
