// SPDX-License-Identifier: GPL-3.0-or-later
// The newspaper: the page over the street, the centred headline, the texts
// and the portrait that goes with the headline.
#include "market/newspaper.hpp"

#include <gtest/gtest.h>

#include "market/market_model.hpp"
#include "market/market_session.hpp"
#include "support/round_harness.hpp"

namespace td::testing {
namespace {

// A new game's state before its first key: its money and prices, and the
// first headline's movements pending.
GameState a_new_game() {
  GameState state = fresh_game_state();
  merge_headline(state, 0);
  return state;
}

// The newspaper of a fresh game with the headline and portrait given,
// drawn into page 0.
Screen newspaper_of(int headline, Animal portrait) {
  GameState state = a_new_game();
  // Both fields are set directly, without a session, so a test can pair a headline with either
  // animal.
  state.paper_headline = headline;
  state.news_portrait = portrait;
  Screen screen;
  draw_newspaper(screen, state);
  return screen;
}

// The measure is columns 20 to 59. The left margin is half the leftover, rounded down: 23 letters
// leave 17 blanks, 8 before and 9 after, so the text starts at column 28.
TEST(Newspaper, HeadlineIsCentredInThePageMeasure) {
  struct HeadlineCase {
    int headline;
    int first_col;
    std::string text;
  };
  const HeadlineCase cases[] = {
      {9, 31, "OIL GLUT WORLDWIDE"},                        // 18: even leftover
      {2, 20, "STOCKS SEEN AS BEST INVESTMENT THIS YEAR"},  // 40: the whole measure
      {11, 28, "THE CD RATE SOARS AGAIN"},                  // 23: extra blank on the right
      {5, 24, "UNREST AGAIN IN THE MIDDLE EAST"},           // 31
      {8, 28, "OPEC RAISES QUOTAS BY 3%"},                  // 24
      {34, 25, "FEDERAL DEFICIT FINALLY FALLS"},            // 29
  };
  for (const HeadlineCase& c : cases) {
    const Screen screen = newspaper_of(c.headline, Animal::bear);
    const Grid grid = read_grid(screen.pages[0]);
    const std::string measure = at(grid, 17, 20, 40);
    // The right padding is unsigned arithmetic, so a case's text must end by column 59. The
    // 40-letter headline gives 60 - 20 - 40 = 0 blanks.
    const std::string expected = std::string(static_cast<std::size_t>(c.first_col - 20), ' ') +
                                 c.text + std::string(60 - c.first_col - c.text.size(), ' ');
    EXPECT_EQ(measure, expected) << c.text;
    // The colour is read at the headline's first letter, since a blank cell has no ink to judge.
    EXPECT_EQ(grid_reader().read_cell(screen.pages[0], 17, c.first_col).colour, colour::black)
        << c.text;
  }
}

TEST(Newspaper, PageTextsStandInTheirRowsAndColours) {
  const Screen screen = newspaper_of(21, Animal::bear);
  const VideoPage& page = screen.pages[0];
  const Grid grid = read_grid(page);
  EXPECT_EQ(at(grid, 0, 32, 15), "TICKERTAPE DUEL");
  EXPECT_EQ(at(grid, 12, 20, 40), "  The Leading Newspaper on the Streets  ");
  EXPECT_EQ(at(grid, 15, 20, 40), "        Home Owned and Operated         ");
  EXPECT_EQ(at(grid, 17, 20, 40), "        INFLATION IS ON THE RISE        ");
  // The whole 80-column row is compared, 3 blanks, 35 characters and 42 blanks, so leftovers from
  // the street would fail here.
  EXPECT_EQ(grid[24], "   Press any key to proceed with game." + std::string(42, ' '));
  // Columns 22, 28 and 3 are where the first letter of each row's text stands.
  EXPECT_EQ(grid_reader().read_cell(page, 12, 22).colour, colour::black);
  EXPECT_EQ(grid_reader().read_cell(page, 15, 28).colour, colour::white);
  EXPECT_EQ(grid_reader().read_cell(page, 24, 3).colour, colour::black);
  // The white page, the light-blue rule and band, the grey photo ground.
  EXPECT_EQ(page.pixel(158, 168), colour::white);
  EXPECT_EQ(page.pixel(480, 330), colour::white);
  // This sample lies one column left of the white one at x 158, which pins the page's left edge.
  EXPECT_NE(page.pixel(157, 250), colour::white);
  EXPECT_EQ(page.pixel(300, 183), colour::light_blue);
  EXPECT_EQ(page.pixel(167, 211), colour::light_blue);
}

// Copies the photo's rectangle row by row, both bounds included: 96 by 56 pixels. Equal vectors
// therefore mean equal pictures.
std::vector<std::uint8_t> photo_pixels(const VideoPage& page) {
  std::vector<std::uint8_t> pixels;
  for (int y = 266; y <= 321; ++y) {
    for (int x = 368; x <= 463; ++x) pixels.push_back(page.pixel(x, y));
  }
  return pixels;
}

// Builds the expected photo without draw_newspaper. The ground is filled first, as a later fill
// would paint over the figures. The rest of the page is left out because photo_pixels reads only
// this rectangle.
std::vector<std::uint8_t> reference_photo(Animal animal) {
  Screen screen;
  screen.fill(Rectangle::newspaper_photo_ground);
  screen.draw_figure(Figure::newspaper_art, FigurePlace::newspaper_art);
  if (animal == Animal::bull) {
    screen.draw_figure(Figure::bull_photo, FigurePlace::bull_photo);
  } else {
    screen.draw_figure(Figure::bear_photo, FigurePlace::bear_photo);
  }
  return photo_pixels(screen.pages[0]);
}

TEST(Newspaper, PortraitFollowsTheNewsPortrait) {
  // If both references were alike, the comparisons below could not tell which animal was drawn.
  ASSERT_NE(reference_photo(Animal::bull), reference_photo(Animal::bear));
  for (const Animal animal : {Animal::bull, Animal::bear}) {
    // Headline 5 is drawn with both animals, so the portrait must come from news_portrait and not
    // from the headline's number.
    EXPECT_EQ(photo_pixels(newspaper_of(5, animal).pages[0]), reference_photo(animal))
        << (animal == Animal::bull ? "bull" : "bear");
  }
}

// Here the session itself sets headline and portrait. Five polls leave dividend row 5 % 5 = 0,
// which brings the bear; 27 leave row 2, which brings the bull. Drawing must come after
// apply_session, or the page would show the new game's values.
TEST(Newspaper, HeadlineAndPortraitGoTogetherThroughTheSession) {
  // Headline 5 always comes with the bear, 27 with the bull.
  for (const int polls : {5, 27}) {
    SCOPED_TRACE(polls);
    ChanceCounters chance;
    for (int poll = 0; poll < polls; ++poll) chance.step();
    GameState state = a_new_game();
    apply_session(state, chance);
    Screen screen;
    draw_newspaper(screen, state);
    const bool is_bull = polls == 27;
    EXPECT_EQ(state.paper_headline, is_bull ? 27 : 5);
    EXPECT_EQ(photo_pixels(screen.pages[0]),
              reference_photo(is_bull ? Animal::bull : Animal::bear));
    EXPECT_EQ(at(read_grid(screen.pages[0]), 17, 20, 40),
              is_bull ? "      RENTAL HOMES IN SHORT SUPPLY      "
                      : "    UNREST AGAIN IN THE MIDDLE EAST     ");
  }
}

}  // namespace
}  // namespace td::testing
