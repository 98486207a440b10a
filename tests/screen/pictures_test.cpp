// SPDX-License-Identifier: GPL-3.0-or-later
// The figures as the player sees them: each colour of the art in its place
// and in its amount, the elements in their cells, the mirrored bull as the
// true mirror of the bull, transparency and the newspaper's art on its page.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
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

// A rectangle of pixels, both corners included.
struct Box {
  int left, top, right, bottom;
  bool contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
  friend bool operator==(const Box&, const Box&) = default;
};

std::ostream& operator<<(std::ostream& out, const Box& box) {
  return out << "(" << box.left << ", " << box.top << ")-(" << box.right << ", " << box.bottom
             << ")";
}

// How many pixels of a colour a page shows, and the box around them.
struct ColourSpread {
  int count = 0;
  Box box{screen_width, screen_height, -1, -1};
};

ColourSpread spread_of(const VideoPage& page, std::uint8_t colour) {
  ColourSpread spread;
  for (int y = 0; y < screen_height; ++y) {
    for (int x = 0; x < screen_width; ++x) {
      if (page.pixel(x, y) != colour) continue;
      ++spread.count;
      spread.box = {std::min(spread.box.left, x), std::min(spread.box.top, y),
                    std::max(spread.box.right, x), std::max(spread.box.bottom, y)};
    }
  }
  return spread;
}

// The pixels of an element drawn from a figure's origin cell.
Box element_box(const PictureElement& element, int origin_column, int origin_row) {
  const int left = 8 * (origin_column + element.column);
  const int top = 14 * (origin_row + element.row);
  return {left, top, left + 8 * element.width - 1, top + 14 * element.height - 1};
}

// --- every figure at every place it is drawn --------------------------------

struct FigureCase {
  const char* name;
  Figure figure;
  FigurePlace place;
  int origin_column, origin_row;  // the cell the figure stands on
  int first_element;
  std::vector<std::uint8_t> colours;  // of the elements, in drawing order
};

void PrintTo(const FigureCase& figure, std::ostream* out) { *out << figure.name; }

const std::vector<std::uint8_t> bull_colours = {
    colour::black,      colour::light_grey, colour::light_grey, colour::light_grey,
    colour::light_grey, colour::brown,      colour::dark_grey,  colour::dark_grey};
const std::vector<std::uint8_t> bear_colours = {colour::black, colour::brown, colour::red};

const std::vector<FigureCase>& figure_cases() {
  static const std::vector<FigureCase> cases = {
      {"bull", Figure::bull, FigurePlace::title_bull, 1, 12, 3, bull_colours},
      {"bull_on_new_game", Figure::bull, FigurePlace::new_game_bull, 1, 13, 3, bull_colours},
      {"mirrored_bull", Figure::mirrored_bull, FigurePlace::session_mirrored_bull, 48, 7, 11,
       bull_colours},
      {"bear", Figure::bear, FigurePlace::title_bear, 58, 14, 0, bear_colours},
      {"bear_on_market", Figure::bear, FigurePlace::session_bear, 48, 7, 0, bear_colours},
      {"newspaper_art",
       Figure::newspaper_art,
       FigurePlace::newspaper_art,
       21,
       13,
       19,
       {colour::black, colour::black, colour::black, colour::black, colour::black}},
      {"bull_photo",
       Figure::bull_photo,
       FigurePlace::bull_photo,
       46,
       19,
       24,
       {colour::black, colour::white, colour::dark_grey, colour::brown, colour::yellow}},
      {"bear_photo",
       Figure::bear_photo,
       FigurePlace::bear_photo,
       46,
       19,
       29,
       {colour::black, colour::light_blue, colour::brown, colour::light_red}},
  };
  return cases;
}

// The screen a set of figures should leave on the background: figure by
// figure and element by element in drawing order, the element's colour
// wherever its bitmap has a 1 bit, so that a later layer wins over an earlier
// one and the background shows wherever no layer has a 1 bit.
std::vector<std::uint8_t> expected_screen(const std::vector<const FigureCase*>& figures) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(screen_width * screen_height),
                                   background);
  for (const FigureCase* figure : figures) {
    for (std::size_t k = 0; k < figure->colours.size(); ++k) {
      const PictureElement& element = picture_element(figure->first_element + static_cast<int>(k));
      const Box box = element_box(element, figure->origin_column, figure->origin_row);
      for (int y = box.top; y <= box.bottom; ++y) {
        for (int x = box.left; x <= box.right; ++x) {
          if (element_bit(element, x - box.left, y - box.top)) {
            pixels[static_cast<std::size_t>(y * screen_width + x)] = figure->colours[k];
          }
        }
      }
    }
  }
  return pixels;
}

// Compares a page with the expected pixels, naming the first few that differ.
void expect_page_shows(const VideoPage& page, const std::vector<std::uint8_t>& expected) {
  int mismatches = 0;
  for (int y = 0; y < screen_height; ++y) {
    for (int x = 0; x < screen_width; ++x) {
      const std::uint8_t want = expected[static_cast<std::size_t>(y * screen_width + x)];
      if (page.pixel(x, y) != want && ++mismatches <= 5) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int{page.pixel(x, y)}
                      << ", expected " << int{want};
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

class FigureOnScreen : public ::testing::TestWithParam<FigureCase> {};

TEST_P(FigureOnScreen, DrawsEachLayerInItsColourInItsCellsOverAVisibleBackground) {
  const FigureCase& figure = GetParam();
  const FigureElements elements = elements_of(figure.figure);
  EXPECT_EQ(elements.first, figure.first_element);
  EXPECT_EQ(std::vector<std::uint8_t>(elements.colours.begin(), elements.colours.end()),
            figure.colours);
  EXPECT_EQ(origin_of(figure.place).column, figure.origin_column);
  EXPECT_EQ(origin_of(figure.place).row, figure.origin_row);

  auto screen = screen_on(background);
  screen->draw_figure(figure.figure, figure.place);
  const std::vector<std::uint8_t> expected = expected_screen({&figure});
  expect_page_shows(screen->pages[0], expected);

  // Something was drawn, and the figure did not cover the whole screen.
  const auto background_left = std::count(expected.begin(), expected.end(), background);
  EXPECT_LT(background_left, screen_width * screen_height);
  EXPECT_GT(background_left, 0);
  // Nothing lies outside the figure's cells.
  for (int y = 0; y < screen_height; ++y) {
    for (int x = 0; x < screen_width; ++x) {
      if (screen->pages[0].pixel(x, y) == background) continue;
      bool inside = false;
      for (std::size_t k = 0; k < figure.colours.size(); ++k) {
        const PictureElement& element = picture_element(figure.first_element + static_cast<int>(k));
        inside =
            inside || element_box(element, figure.origin_column, figure.origin_row).contains(x, y);
      }
      ASSERT_TRUE(inside) << "pixel (" << x << ", " << y << ") lies outside every element";
    }
  }
  // The other page is untouched.
  EXPECT_EQ(screen->pages[1].planes, VideoPage{}.planes);
}

INSTANTIATE_TEST_SUITE_P(Pictures, FigureOnScreen, ::testing::ValuesIn(figure_cases()),
                         [](const ::testing::TestParamInfo<FigureCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

TEST(FigurePlaces, KeepEveryUseOfAFigureOnTheScreen) {
  for (const FigureCase& figure : figure_cases()) {
    SCOPED_TRACE(figure.name);
    const FigureOrigin origin = origin_of(figure.place);
    for (std::size_t k = 0; k < figure.colours.size(); ++k) {
      const PictureElement& element = picture_element(figure.first_element + static_cast<int>(k));
      EXPECT_LE(origin.column + element.column + element.width, text_columns) << "element " << k;
      EXPECT_LE(origin.row + element.row + element.height, text_rows) << "element " << k;
    }
  }
}

// --- the art: how much of each colour, and where ----------------------------

// One colour of a figure's art: how many pixels of it the picture has and the
// box around them, counted in the picture's pixels from the top-left pixel of
// its origin cell.
struct ArtLayer {
  std::uint8_t colour;
  int count;
  Box box;
};

struct ArtCase {
  const char* name;
  Figure figure;
  FigurePlace place;
  int origin_x, origin_y;  // the origin cell's top-left pixel
  bool mirrored;           // the bull's art, seen in a mirror within its 144 pixels
  std::vector<ArtLayer> layers;
};

void PrintTo(const ArtCase& art, std::ostream* out) { *out << art.name; }

// The bull, facing right: its horns high at the right, its hooves low.
const std::vector<ArtLayer> bull_art = {
    {colour::black, 1069, {4, 1, 143, 105}},
    {colour::light_grey, 1315, {32, 15, 143, 81}},
    {colour::brown, 5774, {5, 14, 136, 95}},
    {colour::dark_grey, 617, {12, 2, 133, 104}},
};
// The bear, its red open mouth low at its left.
const std::vector<ArtLayer> bear_art = {
    {colour::black, 871, {24, 0, 144, 153}},
    {colour::brown, 9489, {32, 6, 143, 153}},
    {colour::red, 146, {48, 68, 63, 80}},
};

const std::vector<ArtCase>& art_cases() {
  static const std::vector<ArtCase> cases = {
      {"bull", Figure::bull, FigurePlace::title_bull, 8, 168, false, bull_art},
      {"bull_on_new_game", Figure::bull, FigurePlace::new_game_bull, 8, 182, false, bull_art},
      {"mirrored_bull", Figure::mirrored_bull, FigurePlace::session_mirrored_bull, 384, 98, true,
       bull_art},
      {"bear", Figure::bear, FigurePlace::title_bear, 464, 196, false, bear_art},
      {"bear_on_market", Figure::bear, FigurePlace::session_bear, 384, 98, false, bear_art},
      // The grinning bull in the photo, its bow tie under its chin.
      {"bull_photo",
       Figure::bull_photo,
       FigurePlace::bull_photo,
       368,
       266,
       false,
       {
           {colour::black, 400, {16, 0, 90, 55}},
           {colour::dark_grey, 142, {25, 0, 54, 14}},
           {colour::white, 211, {29, 9, 51, 43}},
           {colour::brown, 1165, {17, 10, 89, 55}},
           {colour::yellow, 68, {33, 46, 46, 53}},
       }},
      // The smiling bear in the photo, two cells in from the photo's left.
      {"bear_photo",
       Figure::bear_photo,
       FigurePlace::bear_photo,
       368,
       266,
       false,
       {
           {colour::black, 357, {17, 3, 82, 55}},
           {colour::brown, 710, {33, 4, 66, 34}},
           {colour::light_blue, 881, {18, 34, 81, 55}},
           {colour::light_red, 114, {46, 36, 68, 52}},
       }},
  };
  return cases;
}

class FigureArt : public ::testing::TestWithParam<ArtCase> {};

TEST_P(FigureArt, ShowsEveryColourOfTheArtInItsAmountAndPlace) {
  const ArtCase& art = GetParam();
  auto screen = screen_on(background);
  screen->draw_figure(art.figure, art.place);
  int drawn = 0;
  for (const ArtLayer& layer : art.layers) {
    SCOPED_TRACE("colour " + std::to_string(layer.colour));
    const ColourSpread spread = spread_of(screen->pages[0], layer.colour);
    EXPECT_EQ(spread.count, layer.count);
    // The bull's 18 cells are 144 pixels wide; its mirror turns x into 143 - x.
    const Box box = art.mirrored ? Box{143 - layer.box.right, layer.box.top, 143 - layer.box.left,
                                       layer.box.bottom}
                                 : layer.box;
    EXPECT_EQ(spread.box, (Box{art.origin_x + box.left, art.origin_y + box.top,
                               art.origin_x + box.right, art.origin_y + box.bottom}));
    drawn += spread.count;
  }
  // No colour but the art's.
  EXPECT_EQ(spread_of(screen->pages[0], background).count, screen_width * screen_height - drawn);
}

INSTANTIATE_TEST_SUITE_P(Pictures, FigureArt, ::testing::ValuesIn(art_cases()),
                         [](const ::testing::TestParamInfo<ArtCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// --- the element table ------------------------------------------------------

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
static_assert(std::size(element_cases) == picture_element_count);

TEST(PictureElements, EveryElementHasItsRectangleAndAFullBitmapThatDrawsSomething) {
  for (const ElementCase& want : element_cases) {
    SCOPED_TRACE("element " + std::to_string(want.element));
    const PictureElement& element = picture_element(want.element);
    EXPECT_EQ(element.column, want.column);
    EXPECT_EQ(element.row, want.row);
    EXPECT_EQ(element.width, want.width);
    EXPECT_EQ(element.height, want.height);
    ASSERT_EQ(element.bitmap.size(), static_cast<std::size_t>(want.width * want.height * 14));
    int set_bits = 0;
    for (int y = 0; y < 14 * element.height; ++y) {
      for (int x = 0; x < 8 * element.width; ++x) set_bits += element_bit(element, x, y) ? 1 : 0;
    }
    EXPECT_GT(set_bits, 0) << "every element draws something";
  }
}

// --- the mirrored bull --------------------------------------------------------

constexpr int bull_element_count = 8;
constexpr int bull_columns = 18;

TEST(MirroredBull, EachElementIsTheBullsElementMirroredWithinTheBullsColumns) {
  bool differs = false;
  for (int k = 0; k < bull_element_count; ++k) {
    SCOPED_TRACE("bull element " + std::to_string(3 + k));
    const PictureElement& source = picture_element(3 + k);
    const PictureElement& mirror = picture_element(11 + k);
    EXPECT_EQ(mirror.column, bull_columns - (source.column + source.width));
    EXPECT_EQ(mirror.row, source.row);
    ASSERT_EQ(mirror.width, source.width);
    ASSERT_EQ(mirror.height, source.height);
    const int width = 8 * source.width;
    for (int y = 0; y < 14 * source.height; ++y) {
      for (int x = 0; x < width; ++x) {
        ASSERT_EQ(element_bit(mirror, x, y), element_bit(source, width - 1 - x, y))
            << "pixel (" << x << ", " << y << ")";
        differs = differs || element_bit(mirror, x, y) != element_bit(source, x, y);
      }
    }
  }
  EXPECT_TRUE(differs) << "the bull is not symmetric, so its mirror differs";
}

// The screen colours of the bull's 18 x 8-cell box at the market session's place.
std::vector<std::uint8_t> session_bull_box(const Screen& screen) {
  std::vector<std::uint8_t> box;
  for (int y = 14 * 7; y < 14 * (7 + 8); ++y) {
    for (int x = 8 * 48; x < 8 * (48 + 18); ++x) box.push_back(screen.pages[0].pixel(x, y));
  }
  return box;
}

TEST(MirroredBull, DrawsThePixelForPixelMirrorImageOfTheBull) {
  auto bull = screen_on(background);
  bull->draw_figure(Figure::bull, FigurePlace::session_mirrored_bull);
  auto mirrored = screen_on(background);
  mirrored->draw_figure(Figure::mirrored_bull, FigurePlace::session_mirrored_bull);

  const std::vector<std::uint8_t> facing_right = session_bull_box(*bull);
  const std::vector<std::uint8_t> facing_left = session_bull_box(*mirrored);
  constexpr std::size_t box_width = 18 * 8;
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
  EXPECT_GT(std::count(facing_left.begin(), facing_left.end(), colour::brown), 0);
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

// --- transparency ---------------------------------------------------------------

TEST(PictureLayers, AFigureDrawnOverAnotherCoversOnlyItsOwnPixels) {
  // The bear and then the mirrored bull at the market session's place, which
  // they share: the bull wins wherever it has a pixel, and the bear shows
  // through everywhere else.
  const FigureCase* bear = nullptr;
  const FigureCase* bull = nullptr;
  for (const FigureCase& figure : figure_cases()) {
    if (figure.place == FigurePlace::session_bear) bear = &figure;
    if (figure.place == FigurePlace::session_mirrored_bull) bull = &figure;
  }
  ASSERT_NE(bear, nullptr);
  ASSERT_NE(bull, nullptr);
  auto screen = screen_on(background);
  screen->draw_figure(Figure::bear, FigurePlace::session_bear);
  screen->draw_figure(Figure::mirrored_bull, FigurePlace::session_mirrored_bull);
  expect_page_shows(screen->pages[0], expected_screen({bear, bull}));

  // The bear shows round the bull, and the bull hides some of the bear.
  const std::vector<std::uint8_t> bear_alone = expected_screen({bear});
  const std::vector<std::uint8_t> bull_alone = expected_screen({bull});
  int bear_showing = 0;
  int overlaps = 0;
  for (int y = 0; y < screen_height; ++y) {
    for (int x = 0; x < screen_width; ++x) {
      const auto i = static_cast<std::size_t>(y * screen_width + x);
      const std::uint8_t shown = screen->pages[0].pixel(x, y);
      if (bear_alone[i] != background && bull_alone[i] == background && shown == bear_alone[i])
        ++bear_showing;
      if (bear_alone[i] != background && bull_alone[i] != background) ++overlaps;
    }
  }
  EXPECT_GT(bear_showing, 1000) << "the bear shows round the bull";
  EXPECT_GT(overlaps, 0);
}

TEST(PictureLayers, TheBearsBellyIsAHalfToneThatShowsTheBackground) {
  // Inside the bear, between brown fur pixels, lie pixels where no layer
  // draws: the dotted belly lets the screen behind it show through.
  auto screen = screen_on(background);
  screen->draw_figure(Figure::bear, FigurePlace::title_bear);
  const int left = 8 * 58;
  const int top = 14 * 14;
  int holes = 0;
  const auto at = [&](int px, int py) { return screen->pages[0].pixel(px, py); };
  for (int y = top + 1; y < top + 14 * 11 - 1; ++y) {
    for (int x = left + 1; x < left + 8 * 19 - 1; ++x) {
      if (at(x, y) == background && at(x - 1, y) == colour::brown &&
          at(x + 1, y) == colour::brown && at(x, y - 1) == colour::brown &&
          at(x, y + 1) == colour::brown) {
        ++holes;
      }
    }
  }
  EXPECT_GT(holes, 100);
}

// --- the newspaper's art on its page ------------------------------------------

// The newspaper's page as its screen lays it down: the white page, the
// light-blue rule and band, the light-grey photo ground, then the art.
class NewspaperArt : public ::testing::Test {
 protected:
  NewspaperArt() : screen(screen_on(background)) {
    for (const Rectangle part : {Rectangle::newspaper_page, Rectangle::newspaper_rule,
                                 Rectangle::newspaper_band, Rectangle::newspaper_photo_ground}) {
      screen->fill(part);
    }
    before_art = std::make_unique<VideoPage>(screen->pages[0]);
    screen->draw_figure(Figure::newspaper_art, FigurePlace::newspaper_art);
  }
  std::uint8_t at(int x, int y) const { return screen->pages[0].pixel(x, y); }
  bool art_at(int x, int y) const {
    return at(x, y) == colour::black && before_art->pixel(x, y) != colour::black;
  }

  std::unique_ptr<Screen> screen;
  std::unique_ptr<VideoPage> before_art;
  static constexpr Box page{158, 168, 480, 330};
  static constexpr Box rule{172, 182, 464, 184};
  static constexpr Box band{166, 210, 472, 224};
  static constexpr Box photo_ground{368, 266, 463, 321};
};

TEST_F(NewspaperArt, StaysOnTheWhitePageAndOffTheRuleTheBandAndThePhoto) {
  int drawn = 0;
  for (int y = 0; y < screen_height; ++y) {
    for (int x = 0; x < screen_width; ++x) {
      if (at(x, y) == before_art->pixel(x, y)) continue;
      ++drawn;
      ASSERT_EQ(at(x, y), colour::black) << x << ", " << y;
      ASSERT_TRUE(page.contains(x, y)) << "off the page at " << x << ", " << y;
      ASSERT_FALSE(rule.contains(x, y)) << "on the rule at " << x << ", " << y;
      ASSERT_FALSE(band.contains(x, y)) << "on the band at " << x << ", " << y;
      ASSERT_FALSE(photo_ground.contains(x, y)) << "on the photo at " << x << ", " << y;
    }
  }
  EXPECT_GT(drawn, 1000);
}

TEST_F(NewspaperArt, PhotoFrameIsABoldOuterLineAndAThinInnerLineAroundThePhoto) {
  // Ring d runs d pixels outside the photo ground all the way round.
  struct Ring {
    int distance;
    std::uint8_t colour;
  };
  constexpr Ring rings[] = {
      {1, colour::white}, {2, colour::white}, {3, colour::black}, {4, colour::white},
      {5, colour::black}, {6, colour::black}, {7, colour::white},
  };
  for (const Ring& ring : rings) {
    SCOPED_TRACE("ring " + std::to_string(ring.distance));
    const Box box{photo_ground.left - ring.distance, photo_ground.top - ring.distance,
                  photo_ground.right + ring.distance, photo_ground.bottom + ring.distance};
    for (int x = box.left; x <= box.right; ++x) {
      ASSERT_EQ(at(x, box.top), ring.colour) << x;
      ASSERT_EQ(at(x, box.bottom), ring.colour) << x;
    }
    for (int y = box.top; y <= box.bottom; ++y) {
      ASSERT_EQ(at(box.left, y), ring.colour) << y;
      ASSERT_EQ(at(box.right, y), ring.colour) << y;
    }
  }
  // The photo ground itself is left for the portrait.
  for (int y = photo_ground.top; y <= photo_ground.bottom; ++y) {
    for (int x = photo_ground.left; x <= photo_ground.right; ++x) {
      ASSERT_EQ(at(x, y), colour::light_grey) << x << ", " << y;
    }
  }
}

TEST_F(NewspaperArt, MastheadStandsBetweenTheRuleAndTheBandInThreeWords) {
  // The masthead's ink: the art above the band.
  Box ink{screen_width, screen_height, -1, -1};
  std::vector<bool> inked_column(screen_width, false);
  for (int y = page.top; y < band.top; ++y) {
    for (int x = page.left; x <= page.right; ++x) {
      if (!art_at(x, y)) continue;
      ink = {std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x),
             std::max(ink.bottom, y)};
      inked_column[static_cast<std::size_t>(x)] = true;
    }
  }
  ASSERT_GE(ink.right, 0) << "no masthead";
  EXPECT_GT(ink.top, rule.bottom + 1) << "a clear line under the rule";
  EXPECT_LT(ink.bottom, band.top - 1) << "a clear line over the band";
  // Centred on the page.
  EXPECT_LE(std::abs((ink.left - page.left) - (page.right - ink.right)), 2) << ink;
  // The letters are runs of inked columns; the words are set apart by the
  // widest gaps: TICKERTAPE, DUEL and NEWS.
  std::vector<int> runs;  // the letters' widths
  std::vector<int> gaps;  // the blank columns before each letter but the first
  int gap = 0;
  for (int x = ink.left; x <= ink.right; ++x) {
    if (inked_column[static_cast<std::size_t>(x)]) {
      if (x == ink.left || gap > 0) {
        if (x != ink.left) gaps.push_back(gap);
        runs.push_back(0);
      }
      ++runs.back();
      gap = 0;
    } else {
      ++gap;
    }
  }
  ASSERT_EQ(runs.size(), 18u) << "letters";
  std::vector<std::size_t> word_breaks;
  for (std::size_t i = 0; i < gaps.size(); ++i) {
    if (gaps[i] > 5) word_breaks.push_back(i + 1);  // the letter that starts a word
  }
  EXPECT_EQ(word_breaks, (std::vector<std::size_t>{10, 14}));
}

TEST_F(NewspaperArt, NewsprintFillsThreeColumnsBesideThePhoto) {
  // Below the band: three columns of newsprint, seven cells wide with a blank
  // cell between them, then the photo frame from cell 24 of the art.
  const int art_left = 8 * 21;
  const Box columns[] = {
      {art_left, band.bottom + 1, art_left + 8 * 7 - 1, page.bottom},
      {art_left + 8 * 8, band.bottom + 1, art_left + 8 * 15 - 1, page.bottom},
      {art_left + 8 * 16, band.bottom + 1, art_left + 8 * 23 - 1, page.bottom},
  };
  const Box frame{photo_ground.left - 6, photo_ground.top - 6, photo_ground.right + 6,
                  photo_ground.bottom + 6};
  std::array<int, 3> ink{};
  for (int y = band.bottom + 1; y <= page.bottom; ++y) {
    for (int x = page.left; x <= page.right; ++x) {
      if (!art_at(x, y)) continue;
      if (frame.contains(x, y)) continue;
      bool placed = false;
      for (std::size_t c = 0; c < 3; ++c) {
        if (columns[c].contains(x, y)) {
          ++ink[c];
          placed = true;
        }
      }
      ASSERT_TRUE(placed) << "newsprint outside its columns at " << x << ", " << y;
    }
  }
  for (std::size_t c = 0; c < 3; ++c) EXPECT_GT(ink[c], 300) << "column " << c;
}

// The portraits stand inside the photo ground.
TEST(NewspaperPortraits, StandInsideThePhotoGround) {
  const Box photo_ground{368, 266, 463, 321};
  for (const Figure portrait : {Figure::bull_photo, Figure::bear_photo}) {
    SCOPED_TRACE(portrait == Figure::bull_photo ? "bull" : "bear");
    auto screen = screen_on(background);
    screen->draw_figure(portrait, portrait == Figure::bull_photo ? FigurePlace::bull_photo
                                                                 : FigurePlace::bear_photo);
    int drawn = 0;
    for (int y = 0; y < screen_height; ++y) {
      for (int x = 0; x < screen_width; ++x) {
        if (screen->pages[0].pixel(x, y) == background) continue;
        ++drawn;
        ASSERT_TRUE(photo_ground.contains(x, y)) << x << ", " << y;
      }
    }
    EXPECT_GT(drawn, 1000);
  }
}

}  // namespace
}  // namespace td
