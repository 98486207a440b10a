// The newspaper: the page over the street, the centred headline, the texts
// and the portrait that goes with the headline.
#include <gtest/gtest.h>

#include "support/round_harness.hpp"

namespace td::testing {
namespace {

TEST(Newspaper, HeadlineIsCentredInThePageMeasure) {
  struct HeadlineCase {
    std::uint8_t headline;
    int first_col;
    std::string text;
  };
  const HeadlineCase cases[] = {
      {79, 31, "OIL GLUT WORLDWIDE"},                        // 18: even leftover
      {72, 20, "STOCKS SEEN AS BEST INVESTMENT THIS YEAR"},  // 40: the whole measure
      {81, 28, "THE CD RATE SOARS AGAIN"},                   // 23: extra blank on the right
      {75, 24, "UNREST AGAIN IN THE MIDDLE EAST"},           // 31
      {78, 28, "OPEC RAISES QUOTAS BY 3%"},                  // 24
      {104, 25, "FEDERAL DEFICIT FINALLY FALLS"},            // 29
  };
  for (const HeadlineCase& c : cases) {
    RoundHarness h;
    h.new_game(1, 'N');
    h.game.state.paper_headline = c.headline;
    h.game.show_newspaper();
    const Grid grid = h.displayed();
    const std::string measure = at(grid, 17, 20, 40);
    const std::string expected = std::string(static_cast<std::size_t>(c.first_col - 20), ' ') +
                                 c.text + std::string(60 - c.first_col - c.text.size(), ' ');
    EXPECT_EQ(measure, expected) << c.text;
    EXPECT_EQ(grid_reader().read_cell(h.game.screen.pages[0], 17, c.first_col).colour,
              colour::black);
  }
}

TEST(Newspaper, PageTextsStandInTheirRowsAndColours) {
  RoundHarness h;
  h.new_game(1, 'N');
  h.game.state.paper_headline = 91;
  h.game.state.news_picture_pick = 1;
  h.game.screen.draw_page = 0;
  h.game.show_newspaper();
  const Grid grid = h.displayed();
  const VideoPage& page = h.game.screen.pages[0];
  EXPECT_EQ(at(grid, 0, 32, 15), "TICKERTAPE DUEL");
  EXPECT_EQ(at(grid, 12, 20, 40), "  The Leading Newspaper on the Streets  ");
  EXPECT_EQ(at(grid, 15, 20, 40), "        Home Owned and Operated         ");
  EXPECT_EQ(at(grid, 17, 20, 40), "        INFLATION IS ON THE RISE        ");
  EXPECT_EQ(grid[24], "   Press any key to proceed with game." + std::string(42, ' '));
  EXPECT_EQ(grid_reader().read_cell(page, 12, 22).colour, colour::black);
  EXPECT_EQ(grid_reader().read_cell(page, 15, 28).colour, colour::white);
  EXPECT_EQ(grid_reader().read_cell(page, 24, 3).colour, colour::black);
  // The white page, the light-blue rule and band, the grey photo ground.
  EXPECT_EQ(page.pixel(158, 168), colour::white);
  EXPECT_EQ(page.pixel(480, 330), colour::white);
  EXPECT_EQ(page.pixel(157, 250) == colour::white, false);
  EXPECT_EQ(page.pixel(300, 183), colour::light_blue);
  EXPECT_EQ(page.pixel(167, 211), colour::light_blue);
}

std::vector<std::uint8_t> photo_pixels(const VideoPage& page) {
  std::vector<std::uint8_t> pixels;
  for (int y = 266; y <= 321; ++y) {
    for (int x = 368; x <= 463; ++x) pixels.push_back(page.pixel(x, y));
  }
  return pixels;
}

std::vector<std::uint8_t> reference_photo(bool bull) {
  Screen screen;
  screen.fill_table_rect(13);
  screen.place_figure(5, newspaper_art_first_element);
  screen.draw_newspaper_art();
  if (bull) {
    screen.place_figure(6, bull_photo_first_element);
    screen.draw_bull_photo();
  } else {
    screen.place_figure(7, bear_photo_first_element);
    screen.draw_bear_photo();
  }
  return photo_pixels(screen.pages[0]);
}

TEST(Newspaper, PortraitFollowsTheNewsPictureChoice) {
  const std::vector<std::uint8_t> bull = reference_photo(true);
  const std::vector<std::uint8_t> bear = reference_photo(false);
  ASSERT_NE(bull, bear);
  for (std::uint16_t pick = 0; pick < 5; ++pick) {
    RoundHarness h;
    h.new_game(1, 'N');
    h.game.state.paper_headline = 75;
    h.game.state.news_picture_pick = pick;
    h.game.show_newspaper();
    EXPECT_EQ(photo_pixels(h.game.screen.pages[0]), pick >= 2 ? bull : bear) << pick;
  }
}

TEST(Newspaper, HeadlineAndPortraitGoTogetherThroughTheSession) {
  // 75 always comes with the bear, 97 with the bull.
  const std::vector<std::uint8_t> bull = reference_photo(true);
  const std::vector<std::uint8_t> bear = reference_photo(false);
  for (const int polls : {5, 27}) {
    RoundHarness h;
    h.new_game(1, 'N');
    for (int poll = 0; poll < polls; ++poll) h.game.counters.step();
    h.game.screen.mirror_bull();
    h.game.screen.draw_page = 1;
    h.game.run_market_session();
    h.game.screen.draw_page = 0;
    h.game.show_newspaper();
    const bool is_bull = polls == 27;
    EXPECT_EQ(h.game.state.paper_headline, is_bull ? 97 : 75);
    EXPECT_EQ(photo_pixels(h.game.screen.pages[0]), is_bull ? bull : bear) << polls;
    EXPECT_EQ(at(h.displayed(), 17, 20, 40), is_bull ? "      RENTAL HOMES IN SHORT SUPPLY      "
                                                     : "    UNREST AGAIN IN THE MIDDLE EAST     ");
  }
}

}  // namespace
}  // namespace td::testing
