// The figures: the element table, the mirrored bull, transparency and the
// order of the colour layers.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "screen/screen.hpp"

namespace td {
namespace {

constexpr std::uint8_t background = colour::light_cyan;  // a colour no figure uses

// Whether an element's bitmap has a 1 bit for the pixel (x, y) of its
// rectangle, counted from the rectangle's top-left pixel.
bool element_bit(const PictureElement& element, int x, int y) {
  const int cell = (y / 14) * element.width + x / 8;
  const auto index = static_cast<std::size_t>(cell * 14 + y % 14);
  return (element.bitmap[index] >> (7 - x % 8) & 1) != 0;
}

std::unique_ptr<Screen> screen_on(std::uint8_t colour) {
  auto screen = std::make_unique<Screen>();
  screen->fill_rect(0, 0, screen_width - 1, screen_height - 1, colour, 0xFF);
  return screen;
}

struct FigureCase {
  const char* name;
  int origin;
  int first_element;
  std::vector<std::uint8_t> colours;  // of the elements, in drawing order
  void (Screen::*draw)();
};

const std::vector<FigureCase>& figure_cases() {
  static const std::vector<FigureCase> cases = {
      {"bull", 0, 3, {0, 7, 7, 7, 7, 6, 8, 8}, &Screen::draw_bull},
      {"bull_on_new_game", 2, 3, {0, 7, 7, 7, 7, 6, 8, 8}, &Screen::draw_bull},
      {"mirrored_bull", 1, 11, {0, 7, 7, 7, 7, 6, 8, 8}, &Screen::draw_bull},
      {"bear", 3, 0, {0, 6, 4}, &Screen::draw_bear},
      {"bear_on_market", 4, 0, {0, 6, 4}, &Screen::draw_bear},
      {"newspaper_art", 5, 19, {0, 0, 0, 0, 0}, &Screen::draw_newspaper_art},
      {"bull_photo", 6, 24, {0, 15, 8, 6, 14}, &Screen::draw_bull_photo},
      {"bear_photo", 7, 29, {0, 9, 6, 12}, &Screen::draw_bear_photo},
  };
  return cases;
}

// The screen a figure should leave: the background, and on it, element by
// element in drawing order, the element's colour wherever its bitmap has a
// 1 bit, so that a later layer wins over an earlier one.
std::vector<std::uint8_t> expected_screen(const Screen& screen, const FigureCase& figure) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(screen_width * screen_height),
                                   background);
  const CellPosition origin = PictureOrigins[static_cast<std::size_t>(figure.origin)];
  for (std::size_t k = 0; k < figure.colours.size(); ++k) {
    const PictureElement& element =
        screen.picture_layout[static_cast<std::size_t>(figure.first_element) + k];
    const int left = 8 * (element.column + origin.column);
    const int top = 14 * (element.row + origin.row);
    for (int y = 0; y < 14 * element.height; ++y) {
      for (int x = 0; x < 8 * element.width; ++x) {
        if (element_bit(element, x, y)) {
          pixels[static_cast<std::size_t>((top + y) * screen_width + left + x)] = figure.colours[k];
        }
      }
    }
  }
  return pixels;
}

void draw_figure(Screen& screen, const FigureCase& figure) {
  screen.place_figure(figure.origin, figure.first_element);
  (screen.*figure.draw)();
}

void PrintTo(const FigureCase& figure, std::ostream* out) { *out << figure.name; }

class Figure : public ::testing::TestWithParam<FigureCase> {};

TEST_P(Figure, DrawsEachLayerInItsColourOverAVisibleBackground) {
  const FigureCase& figure = GetParam();
  auto screen = screen_on(background);
  screen->mirror_bull();
  draw_figure(*screen, figure);
  EXPECT_EQ(screen->element_index, figure.first_element + static_cast<int>(figure.colours.size()));

  const std::vector<std::uint8_t> expected = expected_screen(*screen, figure);
  int mismatches = 0;
  int background_left = 0;
  for (int y = 0; y < screen_height; ++y) {
    for (int x = 0; x < screen_width; ++x) {
      const std::uint8_t want = expected[static_cast<std::size_t>(y * screen_width + x)];
      if (screen->pages[0].pixel(x, y) != want && ++mismatches <= 5) {
        ADD_FAILURE() << figure.name << ": pixel (" << x << ", " << y << ") is "
                      << int{screen->pages[0].pixel(x, y)} << ", expected " << int{want};
      }
      if (want == background) ++background_left;
    }
  }
  EXPECT_EQ(mismatches, 0);
  // Something was drawn, and the figure did not cover the whole screen.
  EXPECT_LT(background_left, screen_width * screen_height);
  EXPECT_GT(background_left, 0);
  // The other page is untouched.
  for (int y = 0; y < screen_height; y += 7) {
    for (int x = 0; x < screen_width; x += 5) ASSERT_EQ(screen->pages[1].pixel(x, y), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, Figure, ::testing::ValuesIn(figure_cases()),
                         [](const ::testing::TestParamInfo<FigureCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// The element table: positions and sizes of every element.
struct ElementCase {
  int element;
  int column, row, width, height;
};

constexpr ElementCase element_cases[] = {
    {0, 0, 0, 19, 11},  {1, 0, 0, 19, 11}, {2, 6, 4, 2, 2},   {3, 0, 0, 18, 8},  {4, 3, 4, 11, 2},
    {5, 11, 2, 7, 2},   {6, 4, 1, 3, 1},   {7, 13, 1, 3, 1},  {8, 0, 1, 18, 6},  {9, 12, 0, 5, 3},
    {10, 1, 5, 9, 3},   {11, 0, 0, 18, 8}, {12, 4, 4, 11, 2}, {13, 0, 2, 7, 2},  {14, 11, 1, 3, 1},
    {15, 2, 1, 3, 1},   {16, 0, 1, 18, 6}, {17, 1, 0, 5, 3},  {18, 8, 5, 9, 3},  {19, 0, 0, 38, 2},
    {20, 24, 5, 14, 6}, {21, 0, 5, 7, 6},  {22, 8, 5, 7, 6},  {23, 16, 5, 7, 6}, {24, 0, 0, 12, 4},
    {25, 2, 0, 5, 4},   {26, 3, 0, 4, 3},  {27, 2, 0, 10, 4}, {28, 4, 3, 3, 1},  {29, 2, 0, 9, 4},
    {30, 2, 2, 9, 2},   {31, 4, 0, 5, 3},  {32, 5, 2, 4, 2},
};

TEST(PictureLayout, EveryElementHasItsRectangleAndAFullBitmap) {
  const PictureLayoutTable& stored = stored_picture_layout();
  auto screen = std::make_unique<Screen>();
  screen->mirror_bull();
  for (const ElementCase& want : element_cases) {
    SCOPED_TRACE(want.element);
    const bool mirrored = want.element >= 11 && want.element <= 18;
    const PictureLayoutTable& computed = screen->picture_layout;
    for (const PictureLayoutTable* table : {&stored, &computed}) {
      const PictureElement& element = (*table)[static_cast<std::size_t>(want.element)];
      EXPECT_EQ(element.column, want.column);
      EXPECT_EQ(element.row, want.row);
      EXPECT_EQ(element.width, want.width);
      EXPECT_EQ(element.height, want.height);
    }
    const auto full_size = static_cast<std::size_t>(want.width * want.height * 14);
    // The mirrored bull is not stored: its bitmaps exist only after mirror_bull.
    EXPECT_EQ(stored[static_cast<std::size_t>(want.element)].bitmap.size(),
              mirrored ? 0 : full_size);
    const PictureElement& element = screen->picture_layout[static_cast<std::size_t>(want.element)];
    ASSERT_EQ(element.bitmap.size(), full_size);
    int set_bits = 0;
    for (int y = 0; y < 14 * element.height; ++y) {
      for (int x = 0; x < 8 * element.width; ++x) set_bits += element_bit(element, x, y) ? 1 : 0;
    }
    EXPECT_GT(set_bits, 0) << "every element draws something";
  }
}

TEST(PictureLayout, AnElementDrawsOnlyInsideItsRectangle) {
  for (const ElementCase& want : element_cases) {
    SCOPED_TRACE(want.element);
    auto screen = screen_on(background);
    screen->mirror_bull();
    screen->picture_origin = {10, 3};
    screen->element_index = static_cast<std::uint8_t>(want.element);
    screen->picture_colour = colour::white;
    screen->draw_picture_element();
    const int left = 8 * (10 + want.column);
    const int top = 14 * (3 + want.row);
    const int right = left + 8 * want.width;
    const int bottom = top + 14 * want.height;
    int drawn = 0;
    for (int y = 0; y < screen_height; ++y) {
      for (int x = 0; x < screen_width; ++x) {
        if (screen->pages[0].pixel(x, y) == background) continue;
        ++drawn;
        ASSERT_TRUE(x >= left && x < right && y >= top && y < bottom)
            << "pixel (" << x << ", " << y << ") lies outside the element";
      }
    }
    EXPECT_GT(drawn, 0);
  }
}

TEST(PictureOrigins, KeepEveryUseOfAFigureOnTheScreen) {
  for (const FigureCase& figure : figure_cases()) {
    SCOPED_TRACE(figure.name);
    const CellPosition origin = PictureOrigins[static_cast<std::size_t>(figure.origin)];
    for (std::size_t k = 0; k < figure.colours.size(); ++k) {
      const PictureElement& element =
          stored_picture_layout()[static_cast<std::size_t>(figure.first_element) + k];
      EXPECT_LE(origin.column + element.column + element.width, grid_columns);
      EXPECT_LE(origin.row + element.row + element.height, grid_rows);
    }
  }
}

// The screen colours of the bull's 18 x 8-cell box at origin 1.
std::vector<std::uint8_t> bull_box(const Screen& screen) {
  const CellPosition origin = PictureOrigins[1];
  std::vector<std::uint8_t> box;
  for (int y = 14 * origin.row; y < 14 * (origin.row + 8); ++y) {
    for (int x = 8 * origin.column; x < 8 * (origin.column + 18); ++x) {
      box.push_back(screen.pages[0].pixel(x, y));
    }
  }
  return box;
}

TEST(PictureMirrorBull, DrawsThePixelForPixelMirrorImageOfTheBull) {
  auto bull = screen_on(background);
  bull->place_figure(1, bull_first_element);
  bull->draw_bull();
  auto mirrored = screen_on(background);
  mirrored->mirror_bull();
  mirrored->place_figure(1, mirrored_bull_first_element);
  mirrored->draw_bull();

  const std::vector<std::uint8_t> facing_right = bull_box(*bull);
  const std::vector<std::uint8_t> facing_left = bull_box(*mirrored);
  constexpr int box_width = 18 * 8;
  int mismatches = 0;
  for (std::size_t y = 0; y < 8 * 14; ++y) {
    for (std::size_t x = 0; x < box_width; ++x) {
      if (facing_left[y * box_width + x] != facing_right[y * box_width + box_width - 1 - x]) {
        ++mismatches;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_NE(facing_left, facing_right) << "the bull is not symmetric, so its mirror differs";
  // Nothing outside the box.
  for (int y = 0; y < screen_height; ++y) {
    for (int x = 0; x < screen_width; ++x) {
      const bool inside = x >= 8 * 48 && x < 8 * 66 && y >= 14 * 7 && y < 14 * 15;
      if (!inside) {
        ASSERT_EQ(mirrored->pages[0].pixel(x, y), background) << x << ", " << y;
      }
    }
  }
}

TEST(PictureMirrorBull, RunTwiceGivesTheSameBitmaps) {
  auto screen = std::make_unique<Screen>();
  screen->mirror_bull();
  std::array<std::vector<std::uint8_t>, bull_element_count> first;
  for (int k = 0; k < bull_element_count; ++k) {
    const auto& bitmap = screen->picture_layout[static_cast<std::size_t>(11 + k)].bitmap;
    first[static_cast<std::size_t>(k)].assign(bitmap.begin(), bitmap.end());
  }
  screen->mirror_bull();
  for (int k = 0; k < bull_element_count; ++k) {
    const PictureElement& mirror = screen->picture_layout[static_cast<std::size_t>(11 + k)];
    const PictureElement& source = screen->picture_layout[static_cast<std::size_t>(3 + k)];
    EXPECT_EQ(std::vector<std::uint8_t>(mirror.bitmap.begin(), mirror.bitmap.end()),
              first[static_cast<std::size_t>(k)]);
    EXPECT_EQ(mirror.column, 18 - (source.column + source.width));
    EXPECT_EQ(mirror.row, source.row);
  }
  // The bull's own bitmaps are left as they were.
  for (int k = 0; k < bull_element_count; ++k) {
    const auto element = static_cast<std::size_t>(3 + k);
    EXPECT_EQ(screen->picture_layout[element].bitmap.data(),
              stored_picture_layout()[element].bitmap.data());
  }
}

TEST(PictureLayers, TheFurCoversOnlyItsOwnBitsAndLeavesTheOutlineBlack) {
  auto screen = screen_on(background);
  screen->place_figure(3, bear_first_element);
  screen->picture_colour = colour::black;
  screen->draw_picture_element();
  ++screen->element_index;
  screen->picture_colour = colour::brown;
  screen->draw_picture_element();

  const PictureElement& outline = screen->picture_layout[0];
  const PictureElement& fur = screen->picture_layout[1];
  const CellPosition origin = PictureOrigins[3];
  int black = 0;
  int brown = 0;
  for (int y = 0; y < 14 * outline.height; ++y) {
    for (int x = 0; x < 8 * outline.width; ++x) {
      const std::uint8_t shown = screen->pages[0].pixel(8 * origin.column + x, 14 * origin.row + y);
      const std::uint8_t want = element_bit(fur, x, y)       ? colour::brown
                                : element_bit(outline, x, y) ? colour::black
                                                             : background;
      ASSERT_EQ(shown, want) << x << ", " << y;
      black += shown == colour::black ? 1 : 0;
      brown += shown == colour::brown ? 1 : 0;
    }
  }
  EXPECT_GT(black, 0);
  EXPECT_GT(brown, 0);
}

TEST(PictureLayers, ALaterLayerWinsWhereBothSetAPixel) {
  // The bull's body drawn in brown, then the bear's fur over the same cells
  // in yellow: the second wins wherever both have a 1 bit.
  auto screen = screen_on(background);
  const PictureElement& body = screen->picture_layout[8];
  const PictureElement& fur = screen->picture_layout[1];
  const int body_left = 8 * (20 + body.column);
  const int body_top = 14 * (5 + body.row);
  const int fur_left = 8 * (20 + fur.column);
  const int fur_top = 14 * (4 + fur.row);
  screen->picture_origin = {20, 5};
  screen->element_index = 8;
  screen->picture_colour = colour::brown;
  screen->draw_picture_element();
  screen->picture_origin = {20, 4};
  screen->element_index = 1;
  screen->picture_colour = colour::yellow;
  screen->draw_picture_element();

  int overlaps = 0;
  for (int y = 0; y < screen_height; ++y) {
    for (int x = 0; x < screen_width; ++x) {
      const auto inside = [&](const PictureElement& element, int left, int top) {
        return x >= left && x < left + 8 * element.width && y >= top &&
               y < top + 14 * element.height && element_bit(element, x - left, y - top);
      };
      const bool in_body = inside(body, body_left, body_top);
      const bool in_fur = inside(fur, fur_left, fur_top);
      const std::uint8_t want = in_fur ? colour::yellow : (in_body ? colour::brown : background);
      ASSERT_EQ(screen->pages[0].pixel(x, y), want) << x << ", " << y;
      overlaps += in_fur && in_body ? 1 : 0;
    }
  }
  EXPECT_GT(overlaps, 0);
}

TEST(PictureLayers, TheBearsBellyIsAHalfToneThatShowsTheBackground) {
  // Inside the bear, between brown fur pixels, lie pixels where no layer
  // draws: the dotted belly lets the screen behind it show through.
  auto screen = screen_on(background);
  screen->place_figure(3, bear_first_element);
  screen->draw_bear();
  const CellPosition origin = PictureOrigins[3];
  int holes = 0;
  for (int y = 14 * origin.row + 1; y < 14 * (origin.row + 11) - 1; ++y) {
    for (int x = 8 * origin.column + 1; x < 8 * (origin.column + 19) - 1; ++x) {
      const auto at = [&](int px, int py) { return screen->pages[0].pixel(px, py); };
      if (at(x, y) == background && at(x - 1, y) == colour::brown &&
          at(x + 1, y) == colour::brown && at(x, y - 1) == colour::brown &&
          at(x, y + 1) == colour::brown) {
        ++holes;
      }
    }
  }
  EXPECT_GT(holes, 100);
}

}  // namespace
}  // namespace td
