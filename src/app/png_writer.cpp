// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/png_writer.hpp"

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "core/page_pixels.hpp"

namespace td {
namespace {

// Appends the value most significant byte first, the order PNG uses for its numbers: 640, which is
// 0x280, becomes 00 00 02 80.
void put_u32(std::vector<unsigned char>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<unsigned char>(value >> shift));
}

void put_chunk(std::vector<unsigned char>& out, std::string_view type,
               const std::vector<unsigned char>& data) {
  // The length counts the data alone, without the type or the CRC.
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  // Taken after the length is written, because the CRC covers the type and the data but not the
  // length.
  const std::size_t type_start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0, out.data() + type_start, static_cast<uInt>(out.size() - type_start));
  put_u32(out, static_cast<std::uint32_t>(crc));
}

// A PNG of the given header fields whose rows (each starting with its
// filter byte) are raw; the palette only for indexed colour.
std::vector<unsigned char> encode_png(int width, int height, unsigned char bit_depth,
                                      unsigned char colour_type,
                                      const std::vector<unsigned char>& raw,
                                      const std::vector<unsigned char>& palette) {
  // compressBound gives the most room the compressed rows can need, so that rows which hardly
  // compress still fit. compress2 then sets packed_size to the size it used, and the resize below
  // cuts off the rest.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<unsigned char> packed(packed_size);
  if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 6) !=
      Z_OK) {
    throw std::runtime_error("cannot compress the picture");
  }
  packed.resize(packed_size);

  std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<unsigned char> header;
  put_u32(header, static_cast<std::uint32_t>(width));
  put_u32(header, static_cast<std::uint32_t>(height));
  // The first two zeros are the compression and filter methods, for which PNG defines no other
  // value.
  header.insert(header.end(), {bit_depth, colour_type, 0, 0, 0});  // no interlace
  put_chunk(png, "IHDR", header);
  // The palette must come before the picture data. An RGBA picture passes an empty one and gets no
  // PLTE chunk.
  if (!palette.empty()) put_chunk(png, "PLTE", palette);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", {});
  return png;
}

constexpr unsigned char indexed_colour = 3;
constexpr unsigned char rgba_colour = 6;

}  // namespace

std::vector<unsigned char> encode_page_png(const VideoPage& page) {
  // Two 4-bit pixels share a byte, so a row of 640 pixels takes 320 bytes, and 321 with its filter
  // byte.
  constexpr int row_bytes = screen_width / 2;
  std::vector<unsigned char> raw;
  raw.reserve(static_cast<std::size_t>((row_bytes + 1) * screen_height));
  for (int y = 0; y < screen_height; ++y) {
    raw.push_back(0);  // no filter
    for (int column = 0; column < bytes_per_row; ++column) {
      const auto colours = byte_colours(page, y * bytes_per_row + column);
      // The left pixel of a pair goes into the high four bits: colours 1 and 14 become 0x1E.
      // Colours must stay below 16, or one would spill into its neighbour.
      for (std::size_t i = 0; i < colours.size(); i += 2)
        raw.push_back(static_cast<unsigned char>(colours[i] << 4 | colours[i + 1]));
    }
  }
  std::vector<unsigned char> palette;
  // An entry's place in the palette is the colour number the pixels hold, so the order must be
  // kept.
  for (const std::uint32_t rgb : ega_palette) {
    palette.insert(palette.end(),
                   {static_cast<unsigned char>(rgb >> 16), static_cast<unsigned char>(rgb >> 8),
                    static_cast<unsigned char>(rgb)});
  }
  return encode_png(screen_width, screen_height, 4, indexed_colour, raw, palette);
}

std::vector<unsigned char> encode_rgba_png(int width, int height,
                                           std::span<const std::uint32_t> pixels) {
  // Sizes below 1 are refused first, so the casts never see a negative number and the remainder
  // below never divides by zero.
  if (width < 1 || height < 1 ||
      pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    throw std::invalid_argument("the picture's pixels do not match its size");
  }
  std::vector<unsigned char> raw;
  raw.reserve(pixels.size() * 4 + static_cast<std::size_t>(height));
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // A row starts where the index is a multiple of the width: with width 3, before pixels 0, 3
    // and 6.
    if (i % static_cast<std::size_t>(width) == 0) raw.push_back(0);  // no filter
    const std::uint32_t pixel = pixels[i];
    // Alpha moves from the top byte to the end: 0x80FF2000 is written as FF 20 00 80.
    raw.insert(raw.end(),
               {static_cast<unsigned char>(pixel >> 16), static_cast<unsigned char>(pixel >> 8),
                static_cast<unsigned char>(pixel), static_cast<unsigned char>(pixel >> 24)});
  }
  return encode_png(width, height, 8, rgba_colour, raw, {});
}

}  // namespace td
