// SPDX-License-Identifier: GPL-3.0-or-later
// Pixel-exact behaviour of the rectangle, bitmap and line primitives.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "screen/screen.hpp"

namespace td {
namespace {

using Pixels = std::set<std::pair<int, int>>;

// The pixels of a page that have the given colour.
Pixels pixels_of(const VideoPage& page, std::uint8_t colour) {
  // The whole page is scanned, so comparing the result with an expected set also catches pixels
  // drawn where none belong.
  Pixels found;
  for (int y = 0; y < screen_height; ++y) {
    for (int x = 0; x < screen_width; ++x) {
      if (page.pixel(x, y) == colour) found.insert({x, y});
    }
  }
  return found;
}

// Both ends are included, and x1 greater than x2 gives an empty set.
Pixels row_span(int y, int x1, int x2) {
  Pixels span;
  for (int x = x1; x <= x2; ++x) span.insert({x, y});
  return span;
}

struct RectCase {
  // This becomes part of the test's name, so GoogleTest needs it to be unique in the suite and
  // made of letters, digits and underscores only.
  const char* name;
  int x1, x2;
  std::vector<int> columns;  // the x that are set in every row
};

class FillRectColumns : public ::testing::TestWithParam<RectCase> {};

TEST_P(FillRectColumns, SetsExactlyTheColumnsOfTheRectangle) {
  const RectCase& c = GetParam();
  Screen screen;
  // The rows stay fixed at 10 to 12 with a solid pattern, so the cases differ only in how their
  // left and right edges fall within a byte of eight pixels.
  screen.fill_rect(c.x1, 10, c.x2, 12, 5, 0xFF);
  Pixels expected;
  for (int y = 10; y <= 12; ++y) {
    for (const int x : c.columns) expected.insert({x, y});
  }
  EXPECT_EQ(pixels_of(screen.pages[0], 5), expected);
}

// The cases cover each way an edge can meet a byte. From 6 to 17, for instance, the fill takes the
// last two pixels of byte 0, all of byte 1 and the first two of byte 2. A reversed rectangle must
// draw nothing rather than wrap round.
INSTANTIATE_TEST_SUITE_P(
    Edges, FillRectColumns,
    ::testing::Values(RectCase{"one_pixel_on_boundary", 8, 8, {8}},
                      RectCase{"one_pixel_inside_byte", 13, 13, {13}},
                      RectCase{"two_pixels_inside_byte", 3, 4, {3, 4}},
                      RectCase{"three_from_boundary", 8, 10, {8, 9, 10}},
                      RectCase{"last_pixel_of_byte", 7, 7, {7}},
                      RectCase{
                          "across_two_edges", 6, 17, {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
                      RectCase{"whole_bytes",
                               16,
                               31,
                               {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31}},
                      RectCase{"empty_when_reversed", 20, 19, {}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(FillRect, WholeScreenColoursOnlyTheDrawPage) {
  Screen screen;
  screen.draw_page = 1;
  screen.fill_rect(0, 0, 639, 349, 9, 0xFF);
  EXPECT_EQ(pixels_of(screen.pages[1], 9).size(), 640u * 350u);
  EXPECT_TRUE(pixels_of(screen.pages[0], 9).empty());
  // A fill must leave the generation count of the page it does not draw on alone, as well as its
  // pixels.
  EXPECT_EQ(screen.pages[0].generation, 0u);
}

TEST(FillRect, PatternIsRotatedBeforeTheFirstRowAndFixedToTheByteGrid) {
  Screen screen;
  screen.fill_rect(0, 0, 15, 1, 8, 0xAA);
  // Row 0 uses 55h (odd x), row 1 AAh (even x).
  for (int x = 0; x < 16; ++x) {
    // The highest bit is the leftmost pixel. AAh turned by one bit is 55h, whose top bit is clear,
    // so x = 0 stays empty and x = 1 is set; the next turn brings back AAh for row 1.
    EXPECT_EQ(screen.pages[0].pixel(x, 0), x % 2 == 1 ? 8 : 0) << x;
    EXPECT_EQ(screen.pages[0].pixel(x, 1), x % 2 == 0 ? 8 : 0) << x;
  }
  // A one-row rectangle starting elsewhere on the same top row lines up.
  Screen other;
  // If the pattern started at the rectangle's left edge, x = 3 would take the clear top bit of 55h
  // and stay empty. Fixed to the byte grid, x = 3 is set because it is odd.
  other.fill_rect(3, 0, 12, 0, 8, 0xAA);
  for (int x = 3; x <= 12; ++x) EXPECT_EQ(other.pages[0].pixel(x, 0), x % 2 == 1 ? 8 : 0) << x;
}

TEST(FillRect, IsTransparentWhereThePatternIsClear) {
  Screen screen;
  screen.fill_rect(0, 0, 7, 0, 3, 0xFF);
  screen.fill_rect(0, 0, 7, 0, 12, 0x55);  // rotated once: AAh, even x
  // Odd x keep the 3 of the first fill, since a clear pattern bit writes nothing, not even colour
  // 0.
  for (int x = 0; x < 8; ++x) EXPECT_EQ(screen.pages[0].pixel(x, 0), x % 2 == 0 ? 12 : 3) << x;
}

// The rectangle in two colours in one pass is the rectangle filled in the
// one and its pattern filled over it in the other, on a page that already
// has pixels in and around it, whatever its edges and pattern.
struct TwoColourCase {
  const char* name;
  int x1, y1, x2, y2;
  std::uint8_t pattern;
};

class FillRectInTwoColours : public ::testing::TestWithParam<TwoColourCase> {};

TEST_P(FillRectInTwoColours, IsTheTwoFillsOneAfterTheOther) {
  const TwoColourCase& c = GetParam();
  Screen once;
  Screen twice;
  for (Screen* screen : {&once, &twice}) {
    // The patterned fill leaves a mix of colours 6 and 0, so a fill in one pass that disturbs
    // neighbouring pixels in a shared byte shows up in the comparison.
    screen->fill_rect(0, 0, 639, 349, 6, 0x5A);  // something in and around it
  }
  // The first colour, 13, goes where the pattern is set and the second, 7, everywhere else in the
  // rectangle.
  once.fill_rect_in_two_colours(c.x1, c.y1, c.x2, c.y2, 13, 7, c.pattern);
  // The solid fill has to come first; done second, it would cover the pattern.
  twice.fill_rect(c.x1, c.y1, c.x2, c.y2, 7, 0xFF);
  twice.fill_rect(c.x1, c.y1, c.x2, c.y2, 13, c.pattern);
  EXPECT_EQ(once.pages[0].planes, twice.pages[0].planes);
}

// AAh and 55h repeat every two rows, while 1Dh needs eight single-bit turns to come round, so the
// long run also tests the rotation over many rows. Its left edge, 241, is one pixel into a byte
// and its right edge, 319, is the last pixel of one. Patterns 00h and FFh must give plain 7 and
// plain 13.
INSTANTIATE_TEST_SUITE_P(
    Edges, FillRectInTwoColours,
    ::testing::Values(TwoColourCase{"inside_one_byte", 3, 5, 5, 9, 0xAA},
                      TwoColourCase{"one_pixel", 8, 8, 8, 8, 0x55},
                      TwoColourCase{"across_two_edges", 6, 0, 17, 3, 0xAA},
                      TwoColourCase{"whole_bytes", 16, 10, 95, 40, 0x55},
                      TwoColourCase{"long_ragged_run", 241, 65, 319, 203, 0x1D},
                      TwoColourCase{"whole_width", 0, 300, 639, 349, 0xAA},
                      TwoColourCase{"no_pattern", 100, 100, 120, 104, 0x00},
                      TwoColourCase{"solid_pattern", 100, 100, 120, 104, 0xFF},
                      TwoColourCase{"empty_when_reversed", 20, 10, 19, 12, 0xAA}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(BlitBitmap, ReadsByteColumnsTopFirstSkipsZeroAndReturnsWhatFollows) {
  Screen screen;
  screen.fill_rect(0, 0, 639, 349, 11, 0xFF);
  // Two byte columns, two rows: column 0 is 80h, 00h; column 1 is 01h, FFh.
  const std::uint8_t bitmap[] = {0x80, 0x00, 0x01, 0xFF, 0x42};
  EXPECT_EQ(screen.blit_bitmap(16, 20, 31, 21, bitmap, 4), bitmap + 4)
      << "the next cell row's bytes follow the four drawn";
  // 80h sets only x = 16 and 01h only x = 31, both in row 20; FFh fills x 24 to 31 in row 21.
  // Reading the bytes row by row instead would put the 01h pixel at (23, 21).
  Pixels expected = {{16, 20}, {31, 20}};
  for (int x = 24; x <= 31; ++x) expected.insert({x, 21});
  EXPECT_EQ(pixels_of(screen.pages[0], 4), expected);
}

struct LineCase {
  const char* name;
  int x1, y1, x2, y2;
  // For these lines it is the longer of the two distances plus one: the steep line spans 79 to
  // 186, so 107 + 1 = 108. A horizontal line of some length would have one fewer, as its right end
  // is left out, but a single point still counts as 1.
  std::size_t pixel_count;
};

class LineShapes : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineShapes, HasItsPixelCountAndIsTheSameDrawnEitherWay) {
  const LineCase& c = GetParam();
  Screen coloured;
  coloured.draw_line(c.x1, c.y1, c.x2, c.y2, 14);
  Screen coloured_back;
  coloured_back.draw_line(c.x2, c.y2, c.x1, c.y1, 14);
  const Pixels drawn = pixels_of(coloured.pages[0], 14);
  EXPECT_EQ(drawn.size(), c.pixel_count);
  // The sets are compared, not just their sizes, because swapping the ends could move pixels where
  // rounding is a tie and still keep the count.
  EXPECT_EQ(drawn, pixels_of(coloured_back.pages[0], 14));
}

INSTANTIATE_TEST_SUITE_P(Lines, LineShapes,
                         ::testing::Values(LineCase{"vertical", 320, 234, 320, 247, 14},
                                           LineCase{"single_point", 100, 100, 100, 100, 1},
                                           LineCase{"shallow", 0, 193, 320, 247, 321},
                                           LineCase{"shallow_upwards", 80, 44, 112, 23, 33},
                                           LineCase{"steep", 24, 79, 30, 186, 108},
                                           LineCase{"diagonal", 10, 10, 20, 20, 11}),
                         [](const auto& test) { return std::string(test.param.name); });

// The three lines end differently within a byte: 512 is the first pixel of one, 15 the last of
// one, and 21 is inside one.
TEST(DrawLine, HorizontalLeavesOutTheRightEndPoint) {
  Screen a;
  a.draw_line(504, 73, 512, 73, 14);
  EXPECT_EQ(pixels_of(a.pages[0], 14), row_span(73, 504, 511));
  Screen b;
  b.draw_line(0, 5, 15, 5, 14);
  EXPECT_EQ(pixels_of(b.pages[0], 14), row_span(5, 0, 14));
  Screen c;
  c.draw_line(3, 7, 21, 7, 14);
  EXPECT_EQ(pixels_of(c.pages[0], 14), row_span(7, 3, 20));
}

TEST(DrawLine, ShallowLineHasOnePixelPerColumnAndEndsOnItsEndPoint) {
  Screen screen;
  screen.draw_line(0, 193, 320, 247, 14);
  const Pixels drawn = pixels_of(screen.pages[0], 14);
  std::set<int> columns;
  for (const auto& [x, y] : drawn) columns.insert(x);
  // This shows that no column is skipped. Together with the count of 321 for the same line in the
  // LineShapes cases, it means exactly one pixel in each column.
  EXPECT_EQ(columns.size(), 321u);
  EXPECT_TRUE(drawn.count({0, 193}));
  EXPECT_TRUE(drawn.count({320, 247}));
}

TEST(DrawLine, ErrorOfZeroStepsTheMinorAxis) {
  // dx = 2, dy = 1: the error starts at 0, so the second pixel is already
  // one row down.
  Screen screen;
  screen.draw_line(0, 0, 2, 1, 14);
  // Stepping only on an error above zero would give (1, 0) as the middle pixel, with the ends
  // unchanged.
  EXPECT_EQ(pixels_of(screen.pages[0], 14), (Pixels{{0, 0}, {1, 1}, {2, 1}}));
}

}  // namespace
}  // namespace td
