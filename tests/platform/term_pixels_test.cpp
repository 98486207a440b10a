// SPDX-License-Identifier: GPL-3.0-or-later
// The picture cells as pixels: scaled from the page, encoded as sixel or as
// kitty images that decode back to the same pixels, and sent again only
// where they changed.
#include "platform/term/term_pixels.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/page_pixels.hpp"

namespace td {
namespace {

constexpr std::uint8_t none = 0xFF;

void fill_cell(VideoPage& page, int row, int col, int colour) {
  for (int r = 0; r < cell_height; ++r) {
    page.write_masked((row * cell_height + r) * bytes_per_row + col, 0xFF,
                      static_cast<std::uint8_t>(colour));
  }
  ++page.generation;
}

// The page's colour index at a pixel.
std::uint8_t pixel_at(const VideoPage& page, int x, int y) {
  return byte_colours(page, y * bytes_per_row + x / 8)[static_cast<std::size_t>(x % 8)];
}

// A page of random pixels: every pixel a colour of its own choosing.
VideoPage random_page(unsigned seed) {
  VideoPage page;
  std::mt19937 random(seed);
  for (int offset = 0; offset < bytes_per_row * screen_height; ++offset) {
    for (int colour = 0; colour < 16; colour += 5) {
      page.write_masked(offset, static_cast<std::uint8_t>(random()),
                        static_cast<std::uint8_t>(random() % 16));
    }
  }
  return page;
}

TEST(TermPixels, CellsAreScaledByTheNearestPixelToAnySize) {
  const VideoPage page = random_page(3);
  for (const CellPixels cell : {CellPixels{8, 14}, CellPixels{10, 20}, CellPixels{16, 28},
                                CellPixels{7, 13}, CellPixels{9, 17}}) {
    const int first = 3;
    const int last = 6;
    const std::vector<std::uint8_t> pixels = scaled_cells(page, 2, first, last, cell);
    const int width = (last - first + 1) * cell.width;
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(width * cell.height));
    for (int y = 0; y < cell.height; ++y) {
      for (int x = 0; x < width; ++x) {
        // The source pixel under the middle of the terminal's pixel.
        const double sx =
            first * 8 + (x / cell.width) * 8 + (x % cell.width + 0.5) * 8.0 / cell.width;
        const double sy = 2 * 14 + (y + 0.5) * 14.0 / cell.height;
        EXPECT_EQ(pixels[static_cast<std::size_t>(y * width + x)],
                  pixel_at(page, static_cast<int>(sx), static_cast<int>(sy)))
            << cell.width << " x " << cell.height << " at (" << x << ", " << y << ")";
      }
    }
  }
  // At the game's own cell size the pixels are the page's, one for one.
  const std::vector<std::uint8_t> same = scaled_cells(page, 24, 0, 79, {8, 14});
  for (int y = 0; y < 14; ++y) {
    for (int x = 0; x < screen_width; ++x) {
      ASSERT_EQ(same[static_cast<std::size_t>(y * screen_width + x)],
                pixel_at(page, x, 24 * 14 + y));
    }
  }
}

TEST(TermPixels, HolesLeaveTheirCellsOut) {
  VideoPage page;
  for (int col = 0; col < 3; ++col) fill_cell(page, 0, col, col + 1);
  const bool hole[3] = {false, true, false};
  const std::vector<std::uint8_t> pixels = scaled_cells(page, 0, 0, 2, {4, 2}, hole);
  const std::vector<std::uint8_t> wanted = {1, 1, 1, 1, none, none, none, none, 3, 3, 3, 3,
                                            1, 1, 1, 1, none, none, none, none, 3, 3, 3, 3};
  EXPECT_EQ(pixels, wanted);
}

// A sixel image read back: its palette and its pixels (none where nothing
// was drawn), as a terminal reads it.
struct SixelPicture {
  std::map<int, std::uint32_t> palette;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

SixelPicture read_sixel(const std::string& bytes) {
  SixelPicture picture;
  EXPECT_EQ(bytes.rfind("\x1bP0;1;0q", 0), 0u) << "no transparent sixel start";
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\x1b\\");
  std::size_t i = bytes.find('q') + 1;
  const auto number = [&bytes, &i] {
    int n = 0;
    while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') n = n * 10 + (bytes[i++] - '0');
    return n;
  };
  EXPECT_EQ(bytes[i], '"');
  ++i;
  EXPECT_EQ(number(), 1);  // pixel aspect 1:1
  ++i;
  EXPECT_EQ(number(), 1);
  ++i;
  picture.width = number();
  ++i;
  picture.height = number();
  picture.pixels.assign(static_cast<std::size_t>(picture.width * picture.height), none);
  int colour = -1;
  int x = 0;
  int band = 0;
  while (i < bytes.size() - 2) {
    const char c = bytes[i];
    if (c == '#') {
      ++i;
      colour = number();
      if (bytes[i] == ';') {
        ++i;
        EXPECT_EQ(number(), 2) << "RGB colours";
        std::array<int, 3> rgb{};
        for (int& part : rgb) {
          ++i;
          part = number();
        }
        // Percent to 0-255 as terminals round it.
        const auto level = [](int percent) {
          return static_cast<std::uint32_t>((percent * 255 + 50) / 100);
        };
        picture.palette[colour] = level(rgb[0]) << 16 | level(rgb[1]) << 8 | level(rgb[2]);
      }
      continue;
    }
    int repeat = 1;
    if (c == '!') {
      ++i;
      repeat = number();
    }
    const char s = bytes[i++];
    if (s == '$') {
      x = 0;
    } else if (s == '-') {
      x = 0;
      ++band;
    } else {
      EXPECT_TRUE(s >= '?' && s <= '~') << "sixel " << int{s};
      for (int k = 0; k < repeat; ++k, ++x) {
        for (int bit = 0; bit < 6; ++bit) {
          const int y = band * 6 + bit;
          if (((s - '?') >> bit & 1) == 0) continue;
          EXPECT_LT(x, picture.width);
          if (y >= picture.height || x >= picture.width) continue;
          EXPECT_EQ(picture.pixels[static_cast<std::size_t>(y * picture.width + x)], none)
              << "a pixel drawn twice";
          picture.pixels[static_cast<std::size_t>(y * picture.width + x)] =
              static_cast<std::uint8_t>(colour);
        }
      }
    }
  }
  return picture;
}

TEST(TermPixels, SixelImagesDecodeToTheirPixelsInTheEgaColours) {
  std::mt19937 random(11);
  for (const auto& [width, height] : {std::pair{10, 20}, {7, 13}, {33, 6}, {1, 1}, {80, 17}}) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height));
    // Runs long and short, and a few colours only, as the pictures have.
    for (std::size_t k = 0; k < pixels.size();) {
      const auto colour = static_cast<std::uint8_t>(random() % 5 * 3);
      for (auto run = random() % 9 + 1; run > 0 && k < pixels.size(); --run) pixels[k++] = colour;
    }
    const SixelPicture picture = read_sixel(sixel_image(pixels, width, height));
    EXPECT_EQ(picture.width, width);
    EXPECT_EQ(picture.height, height);
    EXPECT_EQ(picture.pixels, pixels) << width << " x " << height;
    for (const auto& [index, rgb] : picture.palette) {
      // Whole percent: within one of the EGA level.
      for (const int shift : {16, 8, 0}) {
        const int got = static_cast<int>(rgb >> shift & 0xFF);
        const int wanted =
            static_cast<int>(ega_palette[static_cast<std::size_t>(index)] >> shift & 0xFF);
        EXPECT_LE(std::abs(got - wanted), 1) << "colour " << index;
      }
    }
  }
  // Pixels left out stay transparent.
  const std::vector<std::uint8_t> holes = {1, none, 2, none, none, 3};
  EXPECT_EQ(read_sixel(sixel_image(holes, 3, 2)).pixels, holes);
}

std::vector<std::uint8_t> from_base64(const std::string& text) {
  std::vector<std::uint8_t> out;
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    if (c == '=') break;
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    bits = bits << 6 | static_cast<std::uint32_t>(digits.find(c));
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> count));
    }
  }
  return out;
}

TEST(TermPixels, KittyImagesComeInChunksThatDecodeToTheirPixels) {
  const int width = 800;
  const int height = 20;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height));
  std::mt19937 random(5);
  for (std::uint8_t& p : pixels)
    p = random() % 7 == 0 ? none : static_cast<std::uint8_t>(random() % 16);
  const std::string bytes = kitty_image(pixels, width, height, 1003);
  // Commands of at most 4096 bytes of payload; the first has the keys,
  // each but the last says more is to come.
  std::vector<std::string> commands;
  for (std::size_t at = 0; at < bytes.size();) {
    ASSERT_EQ(bytes.substr(at, 3), "\x1b_G");
    const std::size_t end = bytes.find("\x1b\\", at);
    ASSERT_NE(end, std::string::npos);
    commands.push_back(bytes.substr(at + 3, end - at - 3));
    at = end + 2;
  }
  ASSERT_GT(commands.size(), 1u);
  std::string payload;
  for (std::size_t k = 0; k < commands.size(); ++k) {
    const std::string& command = commands[k];
    const std::size_t semicolon = command.find(';');
    const std::string keys = command.substr(0, semicolon);
    const std::string data = command.substr(semicolon + 1);
    EXPECT_LE(data.size(), 4096u);
    EXPECT_NE(keys.find(k + 1 < commands.size() ? "m=1" : "m=0"), std::string::npos) << keys;
    if (k == 0) {
      for (const char* key : {"a=T", "f=32", "o=z", "s=800", "v=20", "i=1003", "C=1", "q=2"}) {
        EXPECT_NE(keys.find(key), std::string::npos) << key << " in " << keys;
      }
    } else {
      EXPECT_EQ(keys.find("a="), std::string::npos) << keys;
    }
    payload += data;
  }
  const std::vector<std::uint8_t> packed = from_base64(payload);
  std::vector<std::uint8_t> rgba(pixels.size() * 4);
  uLongf size = static_cast<uLongf>(rgba.size());
  ASSERT_EQ(uncompress(rgba.data(), &size, packed.data(), static_cast<uLong>(packed.size())), Z_OK);
  ASSERT_EQ(size, rgba.size());
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    if (pixels[i] == none) {
      ASSERT_EQ(rgba[i * 4 + 3], 0) << "pixel " << i << " is not transparent";
      continue;
    }
    const std::uint32_t rgb = ega_palette[pixels[i]];
    ASSERT_EQ(rgba[i * 4], rgb >> 16 & 0xFF) << i;
    ASSERT_EQ(rgba[i * 4 + 1], rgb >> 8 & 0xFF) << i;
    ASSERT_EQ(rgba[i * 4 + 2], rgb & 0xFF) << i;
    ASSERT_EQ(rgba[i * 4 + 3], 0xFF) << i;
  }
}

// The views of a page as the renderer gives them.
struct Rendered {
  CellMap<CellView> views;
  CellMap<bool> changed;
};
Rendered render(TermRenderer& renderer, const VideoPage& page) {
  renderer.render(page);
  return {renderer.views(), renderer.changed()};
}

// How many images (sixel) or image commands (kitty) the bytes hold, and at
// which rows and columns the cursor was put for them.
std::vector<std::pair<int, int>> image_places(const std::string& bytes, const std::string& start) {
  std::vector<std::pair<int, int>> places;
  for (std::size_t at = bytes.find(start); at != std::string::npos;
       at = bytes.find(start, at + 1)) {
    const std::size_t cup = bytes.rfind("\x1b[", at);
    const std::string move = bytes.substr(cup + 2, at - cup - 3);
    const std::size_t semicolon = move.find(';');
    places.emplace_back(std::stoi(move.substr(0, semicolon)),
                        std::stoi(move.substr(semicolon + 1)));
  }
  return places;
}

TEST(TermPixels, SixelDrawsEveryPictureRunOnceThenOnlyWhatChanged) {
  VideoPage page;
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) fill_cell(page, row, col, 1);
  }
  // Two pictures of two colours on row 3 and one on the terminal's last row.
  for (const int col : {10, 11, 12, 40})
    page.write_masked((3 * 14 + 5) * bytes_per_row + col, 0x0F, 14);
  page.write_masked((24 * 14 + 5) * bytes_per_row + 7, 0x0F, 14);
  ++page.generation;
  TermRenderer renderer;
  PixelPainter painter(Graphics::sixel, {10, 20}, ColourDepth::truecolor);
  Rendered r = render(renderer, page);
  std::string first = painter.update(page, r.views, r.changed, 0, 0, 0, 24);
  // Uniform cells are coloured spaces in 24-bit colour; the last row is
  // left to the blocks, where an image would scroll the screen.
  EXPECT_EQ(image_places(first, "\x1bP"), (std::vector<std::pair<int, int>>{{4, 11}, {4, 41}}));
  r = render(renderer, page);
  EXPECT_EQ(painter.update(page, r.views, r.changed, 0, 0, 0, 24), "");
  // One changed cell: one image of one cell. With the frame lower in a
  // taller terminal the last row of the frame is no longer the terminal's.
  page.write_masked((3 * 14 + 9) * bytes_per_row + 11, 0x80, 4);
  ++page.generation;
  r = render(renderer, page);
  const std::string one = painter.update(page, r.views, r.changed, 0, 0, 0, 24);
  EXPECT_EQ(image_places(one, "\x1bP"), (std::vector<std::pair<int, int>>{{4, 12}}));
  EXPECT_EQ(read_sixel(one.substr(one.find("\x1bP"))).width, 10);
  painter.forget();
  renderer.forget();
  r = render(renderer, page);
  EXPECT_EQ(image_places(painter.update(page, r.views, r.changed, 2, 0, 0, 30), "\x1bP"),
            (std::vector<std::pair<int, int>>{{6, 11}, {6, 41}, {27, 8}}));
  // Short of 24-bit colour the terminal's own shades are not the EGA ones:
  // every picture cell is drawn in pixels.
  PixelPainter sixteen(Graphics::sixel, {10, 20}, ColourDepth::ansi16);
  renderer.forget();
  r = render(renderer, page);
  EXPECT_EQ(image_places(sixteen.update(page, r.views, r.changed, 0, 0, 0, 24), "\x1bP").size(),
            24u);
}

TEST(TermPixels, KittyShowsEachRowWithHolesForTextAndReplacesOnlyChangedRows) {
  VideoPage page;
  for (int col = 0; col < 80; ++col) fill_cell(page, 5, col, 2);
  page.write_masked((5 * 14 + 3) * bytes_per_row + 30, 0x3C, 15);
  ++page.generation;
  TermRenderer renderer;
  PixelPainter painter(Graphics::kitty, {10, 20}, ColourDepth::ansi16);
  Rendered r = render(renderer, page);
  const std::string first = painter.update(page, r.views, r.changed, 0, 0, 0, 24);
  // Every row has pixels (black cells too, with 16 colours), the last row
  // as well: kitty's images never scroll.
  EXPECT_EQ(image_places(first, "\x1b_Ga=T").size(), 25u);
  EXPECT_EQ(first.find("a=d"), std::string::npos) << "nothing to delete yet";
  r = render(renderer, page);
  EXPECT_EQ(painter.update(page, r.views, r.changed, 0, 0, 0, 24), "");
  page.write_masked((5 * 14 + 3) * bytes_per_row + 31, 0x3C, 15);
  ++page.generation;
  r = render(renderer, page);
  const std::string again = painter.update(page, r.views, r.changed, 0, 0, 0, 24);
  EXPECT_EQ(again.find(kitty_delete(1005)), 0u);
  EXPECT_EQ(image_places(again, "\x1b_Ga=T"), (std::vector<std::pair<int, int>>{{6, 1}}));
  EXPECT_EQ(painter.forget(), kitty_delete_all());
}

}  // namespace
}  // namespace td
