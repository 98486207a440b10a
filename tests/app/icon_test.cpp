// SPDX-License-Identifier: GPL-3.0-or-later
// The game's icon, drawn from the bull's portrait at every size the icon
// theme has, and the PNG files it is written as.
#include "app/icon.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/png_writer.hpp"
#include "core/video_pages.hpp"

namespace td {
namespace {

constexpr int installed_sizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

constexpr std::uint32_t alpha(std::uint32_t pixel) { return pixel >> 24; }

struct Box {
  int left = 0;
  int top = 0;
  int right = -1;
  int bottom = -1;
};

// The pixels that are at least half opaque.
Box opaque_box(const IconPicture& icon) {
  Box box{icon.size, icon.size, -1, -1};
  for (int y = 0; y < icon.size; ++y) {
    for (int x = 0; x < icon.size; ++x) {
      if (alpha(icon.at(x, y)) < 128) continue;
      box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
             std::max(box.bottom, y)};
    }
  }
  return box;
}

TEST(Icon, FillsTheHeightOfEverySizeCentredInThePicturesShape) {
  const FigurePixels figure = icon_figure();
  // The columns of the figure that it draws in.
  int first_column = figure.width;
  int last_column = -1;
  for (int y = 0; y < figure.height; ++y) {
    for (int x = 0; x < figure.width; ++x) {
      if (figure.at(x, y) == transparent) continue;
      first_column = std::min(first_column, x);
      last_column = std::max(last_column, x);
    }
  }
  for (const int size : installed_sizes) {
    const IconPicture icon = draw_icon(size);
    ASSERT_EQ(icon.size, size);
    ASSERT_EQ(icon.pixels.size(), static_cast<std::size_t>(size * size));
    const Box box = opaque_box(icon);
    const int border = size / 32;
    EXPECT_EQ(box.top, border) << size;
    EXPECT_EQ(box.bottom, size - 1 - border) << size;
    // As wide as the player sees it (the page's lines are 480/350 as tall
    // as its pixels are wide), and the figure's part of the page centred.
    const double across = (size - 2 * border) / (figure.height * 480.0 / 350.0);
    const double left = (size - figure.width * across) / 2;
    EXPECT_NEAR(box.left, left + first_column * across, 1.0) << size;
    EXPECT_NEAR(box.right + 1, left + (last_column + 1) * across, 1.0) << size;
    for (const auto& [x, y] : {std::pair{0, 0}, {size - 1, 0}, {0, size - 1}}) {
      EXPECT_EQ(alpha(icon.at(x, y)), 0u) << size << " at " << x << "," << y;
    }
  }
}

TEST(Icon, LargeSizesShowThePortraitsOwnColours) {
  // At 256 pixels every pixel of the art is four icon pixels wide, so the
  // insides of its areas keep their EGA colours exactly.
  const IconPicture icon = draw_icon(256);
  const struct {
    const char* what;
    std::uint32_t rgb;
  } colours[] = {
      {"brown head", 0xAA5500},     {"dark-grey horns", 0x555555}, {"white eyes", 0xFFFFFF},
      {"yellow bow tie", 0xFFFF55}, {"black outline", 0x000000},
  };
  for (const auto& colour : colours) {
    const auto count = std::count(icon.pixels.begin(), icon.pixels.end(), 0xFF000000u | colour.rgb);
    EXPECT_GT(count, 100) << colour.what;
  }
}

TEST(Icon, TheFigureIsTheBullsPortraitWithNothingOpenInside) {
  const FigurePixels figure = icon_figure();
  ASSERT_GT(figure.width, 0);
  ASSERT_GT(figure.height, 0);
  // The horns reach the top row, and the shoulders the bottom one.
  bool horn_on_top = false;
  bool shoulder_at_bottom = false;
  for (int x = 0; x < figure.width; ++x) {
    horn_on_top = horn_on_top || figure.at(x, 0) == 8;
    shoulder_at_bottom = shoulder_at_bottom || figure.at(x, figure.height - 1) == 6;
  }
  EXPECT_TRUE(horn_on_top);
  EXPECT_TRUE(shoulder_at_bottom);
  // Every transparent pixel is outside the outline: it has a way to the
  // edge through transparent pixels, so none shows inside the figure.
  std::vector<bool> outside(figure.colours.size(), false);
  std::vector<std::pair<int, int>> open;
  const auto index = [&](int x, int y) { return static_cast<std::size_t>(y * figure.width + x); };
  for (int y = 0; y < figure.height; ++y) {
    for (int x = 0; x < figure.width; ++x) {
      const bool edge = x == 0 || y == 0 || x == figure.width - 1 || y == figure.height - 1;
      if (edge && figure.at(x, y) == transparent) {
        outside[index(x, y)] = true;
        open.emplace_back(x, y);
      }
    }
  }
  while (!open.empty()) {
    const auto [x, y] = open.back();
    open.pop_back();
    for (const auto& [nx, ny] : {std::pair{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}}) {
      if (nx < 0 || ny < 0 || nx >= figure.width || ny >= figure.height) continue;
      if (figure.at(nx, ny) != transparent || outside[index(nx, ny)]) continue;
      outside[index(nx, ny)] = true;
      open.emplace_back(nx, ny);
    }
  }
  for (int y = 0; y < figure.height; ++y) {
    for (int x = 0; x < figure.width; ++x) {
      if (figure.at(x, y) == transparent) {
        EXPECT_TRUE(outside[index(x, y)]) << x << "," << y;
      }
    }
  }
}

std::uint32_t big_endian(const std::vector<unsigned char>& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at] << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 |
                                    bytes[at + 3]);
}

TEST(Icon, PngFilesHoldTheRgbaPixelsRowByRow) {
  const std::vector<std::uint32_t> pixels = {0xFF102030, 0x80405060, 0x00000000,
                                             0xFFFFFFFF, 0x01020304, 0xFEDCBA98};
  const std::vector<unsigned char> png = encode_rgba_png(3, 2, pixels);
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
  EXPECT_EQ(big_endian(png, 16), 3u);
  EXPECT_EQ(big_endian(png, 20), 2u);
  EXPECT_EQ(png[24], 8) << "bits per channel";
  EXPECT_EQ(png[25], 6) << "RGBA";
  const std::size_t idat = 33;
  ASSERT_EQ(std::string(png.begin() + idat + 4, png.begin() + idat + 8), "IDAT");
  const std::uint32_t length = big_endian(png, idat);
  std::vector<unsigned char> raw(2 * (1 + 3 * 4));
  uLongf raw_size = static_cast<uLongf>(raw.size());
  ASSERT_EQ(uncompress(raw.data(), &raw_size, png.data() + idat + 8, length), Z_OK);
  const std::vector<unsigned char> expected = {
      0, 0x10, 0x20, 0x30, 0xFF, 0x40, 0x50, 0x60, 0x80, 0x00, 0x00, 0x00, 0x00,
      0, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x03, 0x04, 0x01, 0xDC, 0xBA, 0x98, 0xFE,
  };
  EXPECT_EQ(raw, expected);
  EXPECT_THROW(encode_rgba_png(2, 2, pixels), std::invalid_argument);
}

}  // namespace
}  // namespace td
