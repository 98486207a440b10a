#include "app/png_writer.hpp"

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "core/page_pixels.hpp"

namespace td {
namespace {

void put_u32(std::vector<unsigned char>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<unsigned char>(value >> shift));
}

void put_chunk(std::vector<unsigned char>& out, std::string_view type,
               const std::vector<unsigned char>& data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t type_start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0, out.data() + type_start, static_cast<uInt>(out.size() - type_start));
  put_u32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

std::vector<unsigned char> encode_page_png(const VideoPage& page) {
  constexpr int row_bytes = screen_width / 2;
  std::vector<unsigned char> raw;
  raw.reserve(static_cast<std::size_t>((row_bytes + 1) * screen_height));
  for (int y = 0; y < screen_height; ++y) {
    raw.push_back(0);  // no filter
    for (int column = 0; column < bytes_per_row; ++column) {
      const auto colours = byte_colours(page, y * bytes_per_row + column);
      for (std::size_t i = 0; i < colours.size(); i += 2)
        raw.push_back(static_cast<unsigned char>(colours[i] << 4 | colours[i + 1]));
    }
  }
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<unsigned char> packed(packed_size);
  if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 6) !=
      Z_OK) {
    throw std::runtime_error("cannot compress the screenshot");
  }
  packed.resize(packed_size);

  std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<unsigned char> header;
  put_u32(header, screen_width);
  put_u32(header, screen_height);
  header.insert(header.end(), {4, 3, 0, 0, 0});  // 4 bits, indexed, no interlace
  put_chunk(png, "IHDR", header);
  std::vector<unsigned char> palette;
  for (const std::uint32_t rgb : ega_palette) {
    palette.insert(palette.end(),
                   {static_cast<unsigned char>(rgb >> 16), static_cast<unsigned char>(rgb >> 8),
                    static_cast<unsigned char>(rgb)});
  }
  put_chunk(png, "PLTE", palette);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", {});
  return png;
}

}  // namespace td
