// SPDX-License-Identifier: GPL-3.0-or-later
// td_make_screenshots SCREENS OUT NNNNN:NAME:TEXT...: turns screens that the
// headless runner wrote (--screens SCREENS) into the screenshots of the
// AppStream file: screen NNNNN, whose text must show TEXT, becomes
// OUT/NAME.png at 1280 x 960, the 4:3 shape the game is seen in.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/png_writer.hpp"
#include "core/video_pages.hpp"

namespace {

constexpr int shot_width = 1280;
constexpr int shot_height = 960;

// Reads the file's bytes untouched, in binary mode. A file that does not open throws, which main
// turns into one line on standard error and status 1.
std::string read_all(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// The cast to unsigned char matters: a byte of 0x80 or more in a signed char would be widened with
// its sign and overwrite the higher bits. Bytes too short for four more make at() throw
// std::out_of_range, which main catches like the other errors.
std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
  }
  return value;
}

// The pixels of a screen as the runner writes it (640 x 350, 4-bit
// indexed, no filters), as 0xRRGGBB.
std::vector<std::uint32_t> read_screen(const std::filesystem::path& path) {
  const std::string file = read_all(path);
  std::string packed;
  std::vector<std::uint32_t> palette;
  // A PNG file is an 8-byte signature and then chunks: 4 bytes of length, 4 of type, the data and
  // a 4-byte checksum. So the data starts 8 bytes into a chunk, and the next chunk is 12 + length
  // bytes on. The checksums are not compared.
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::uint32_t length = big_endian(file, at);
    const std::string type = file.substr(at + 4, 4);
    const std::string data = file.substr(at + 8, length);
    // Within IHDR the width is at 0, the height at 4, the bit depth at 8 and the colour type at 9,
    // where 3 means palette indices.
    if (type == "IHDR" &&
        (big_endian(data, 0) != td::screen_width || big_endian(data, 4) != td::screen_height ||
         data.at(8) != 4 || data.at(9) != 3)) {
      throw std::runtime_error(path.string() + " is not a screen of the game");
    }
    if (type == "PLTE") {
      for (std::size_t i = 0; i + 2 < data.size(); i += 3) {
        palette.push_back(static_cast<std::uint32_t>(static_cast<unsigned char>(data[i]) << 16 |
                                                     static_cast<unsigned char>(data[i + 1]) << 8 |
                                                     static_cast<unsigned char>(data[i + 2])));
      }
    }
    // The compressed pixels may be split over several IDAT chunks. They are one zlib stream, so
    // the parts are joined before anything is unpacked.
    if (type == "IDAT") packed += data;
    at += 12 + length;
  }
  // Two pixels share a byte and each row starts with a filter byte: 640 / 2 + 1 = 321 bytes.
  constexpr std::size_t row_bytes = td::screen_width / 2 + 1;
  std::vector<unsigned char> raw(row_bytes * td::screen_height);
  auto raw_size = static_cast<uLongf>(raw.size());
  // raw_size goes in as the room and comes back as the bytes unpacked, so a stream too long or too
  // short is refused. Exactly 16 colours means that no 4-bit index can run past the palette.
  if (palette.size() != 16 ||
      uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef*>(packed.data()),
                 static_cast<uLong>(packed.size())) != Z_OK ||
      raw_size != raw.size()) {
    throw std::runtime_error(path.string() + " is not a screen of the game");
  }
  std::vector<std::uint32_t> pixels;
  for (std::size_t y = 0; y < td::screen_height; ++y) {
    const unsigned char* row = raw.data() + y * row_bytes;
    if (row[0] != 0) throw std::runtime_error(path.string() + " is not a screen of the game");
    for (std::size_t x = 0; x < td::screen_width; ++x) {
      // The left pixel of a pair is in the high half of the byte: x = 4 and x = 5 both read
      // row[3], the first shifted by 4, the second by 0.
      pixels.push_back(palette[(row[1 + x / 2] >> (x % 2 ? 0 : 4)) & 0x0F]);
    }
  }
  return pixels;
}

// Each pixel twice as wide, and each output row the average of the screen
// rows it covers, so that the 350 lines fill 960 evenly.
std::vector<std::uint32_t> stretched(const std::vector<std::uint32_t>& screen) {
  std::vector<std::uint32_t> shot;
  shot.reserve(static_cast<std::size_t>(shot_width) * shot_height);
  const double rows_per_line = static_cast<double>(td::screen_height) / shot_height;
  for (int y = 0; y < shot_height; ++y) {
    const double from = y * rows_per_line;
    const double to = (y + 1) * rows_per_line;
    for (int x = 0; x < shot_width; ++x) {
      std::array<double, 3> sum{};
      for (int row = static_cast<int>(from); row < std::min<double>(to, td::screen_height); ++row) {
        const double share = std::min<double>(to, row + 1) - std::max<double>(from, row);
        const std::uint32_t rgb = screen[static_cast<std::size_t>(row) * td::screen_width +
                                         static_cast<std::size_t>(x / 2)];
        for (int c = 0; c < 3; ++c) sum[c] += share * (rgb >> (16 - 8 * c) & 0xFF);
      }
      std::uint32_t pixel = 0xFF000000u;
      for (int c = 0; c < 3; ++c) {
        // The shares of a line add up to rows_per_line, so the quotient stays within 0 to 255 and
        // cannot spill into the next channel.
        pixel |= static_cast<std::uint32_t>(std::lround(sum[c] / rows_per_line)) << (16 - 8 * c);
      }
      shot.push_back(pixel);
    }
  }
  return shot;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: td_make_screenshots SCREENS OUT NNNNN:NAME:TEXT...\n";
    return 2;
  }
  try {
    const std::filesystem::path screens = argv[1];
    const std::filesystem::path out = argv[2];
    std::filesystem::create_directories(out);
    for (int i = 3; i < argc; ++i) {
      const std::string shot = argv[i];
      // Only the first two colons separate, so TEXT may hold more: "00012:title:Score: 5" gives
      // the name "title" and the text "Score: 5". Without a first colon, first + 1 wraps to 0 and
      // the second search is harmless; the check below catches both cases.
      const auto first = shot.find(':');
      const auto second = shot.find(':', first + 1);
      if (first == std::string::npos || second == std::string::npos) {
        throw std::runtime_error("\"" + shot + "\" is not NNNNN:NAME:TEXT");
      }
      const std::string number = shot.substr(0, first);
      const std::string name = shot.substr(first + 1, second - first - 1);
      const std::string text = shot.substr(second + 1);
      // The runner's text of the screen is looked at before its picture, so a wrong screen stops
      // the run before its PNG is written. Shots finished earlier in the list stay.
      if (read_all(screens / (number + ".txt")).find(text) == std::string::npos) {
        throw std::runtime_error("screen " + number + " does not show \"" + text +
                                 "\": the key script no longer reaches the " + name + " screen");
      }
      const std::vector<unsigned char> png = td::encode_rgba_png(
          shot_width, shot_height, stretched(read_screen(screens / (number + ".png"))));
      std::ofstream file(out / (name + ".png"), std::ios::binary | std::ios::trunc);
      file.write(reinterpret_cast<const char*>(png.data()),
                 static_cast<std::streamsize>(png.size()));
      // The flush brings out a failed open or a buffered write that failed, which would otherwise
      // go unnoticed when the stream is destroyed.
      if (!file.flush())
        throw std::runtime_error("cannot write " + (out / (name + ".png")).string());
    }
  } catch (const std::exception& error) {
    std::cerr << "td_make_screenshots: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
