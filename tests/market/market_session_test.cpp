// The market session: dividends of the two chosen areas, gainers and
// losers with their rows, the captured chance values, the next headline's
// movements and the figure.
#include <gtest/gtest.h>

#include "support/round_harness.hpp"

namespace td::testing {
namespace {

constexpr MovementWord up(int cents) { return static_cast<MovementWord>(cents); }
constexpr MovementWord down(int cents) { return static_cast<MovementWord>(0x0800 + cents); }

struct SessionCase {
  const char* name;
  int polls;  // polls since the program started: the headline is 70 + polls mod 35
  std::array<MoneyAmount, area_count> prices;
  std::array<MovementWord, area_count> movements;
  std::uint16_t picture_pick_before;
  std::vector<std::string> listing;  // rows 2-17, columns 0-47, trailing blanks dropped
  std::array<MoneyAmount, area_count> prices_after;
  std::array<MovementWord, area_count> movements_after;
  std::uint8_t headline;
  std::uint16_t picture_pick_after;
};

constexpr MoneyAmount ten{0, 10, 0};

// The whole page must show exactly the listing rows given, the prompt, and
// nothing else left of the figure.
void expect_listing(const Grid& grid, const std::vector<std::string>& listing, const char* name) {
  for (int row = 1; row < 25; ++row) {
    const std::size_t k = static_cast<std::size_t>(row - 2);
    std::string expected = row >= 2 && k < listing.size() ? listing[k] : "";
    if (row == 23) expected = std::string(34, ' ') + "Press any key to proceed with game.";
    // The figure stands right of column 47 on rows 7-22.
    const bool beside_figure = row >= 7 && row <= 22;
    std::string shown = grid[static_cast<std::size_t>(row)].substr(0, beside_figure ? 48 : 80);
    shown.erase(shown.find_last_not_of(' ') + 1);
    EXPECT_EQ(shown, expected) << name << ", row " << row;
  }
}

TEST(MarketSession, PaysListsMovesAndPicksTheNextHeadline) {
  const SessionCase cases[] = {
      {"headline 75: row 0 on Utilities and Housing Market; a first session",
       5,
       {ten, ten, ten, ten, ten, ten, ten},
       {up(250), down(25), down(25), up(25), down(25), down(25), up(25)},
       3,
       {"                               THE MARKET SESSION", " DIVIDENDS:", "    Utilities - 0.25",
        "    Housing Market - 1.00", "", " MARKET GAINERS:", "    Metals - UP 2.50",
        "    Transportation - UP 0.25", "    Industrials - UP 0.25", "",
        " MARKET LOSERS:", "    Oil - DOWN 0.25", "    Utilities - DOWN 0.25",
        "    Bonds - DOWN 0.25", "    Housing Market - DOWN 0.25"},
       {MoneyAmount{0, 12, 50},
        {0, 9, 75},
        {0, 9, 75},
        {0, 10, 25},
        {0, 9, 75},
        {0, 9, 75},
        {0, 10, 25}},
       // Row 75 with every drop of an area below $11.00 cut to $0.25.
       {down(100), up(200), down(25), down(25), down(25), down(25), down(25)},
       75,
       0},
      {"headline 72: row 2 on Oil and Transportation; no gainers, one loser too cheap to fall",
       2 + 35 * 3,
       {MoneyAmount{0, 0, 85}, {0, 1, 10}, ten, ten, {0, 5, 0}, ten, ten},
       {down(25), down(25), 0, 0, down(25), 0, 0},
       1,
       {"                               THE MARKET SESSION", " DIVIDENDS:", "    Oil - 1.25",
        "    Transportation - 1.00", "", " MARKET GAINERS:", "",
        " MARKET LOSERS:", "    Oil - DOWN 0.25", "    Bonds - DOWN 0.25"},
       {MoneyAmount{0, 0, 85}, {0, 0, 85}, ten, ten, {0, 4, 75}, ten, ten},
       {up(100), up(100), down(25), up(100), down(25), down(25), up(100)},
       72,
       2},
      {"headline 97: row 2 on Bonds and Industrials; full moves above $11.00",
       27,
       {MoneyAmount{0, 10, 80}, {0, 12, 10}, {0, 11, 0}, ten, ten, {0, 99, 99}, ten},
       {up(50), down(250), down(200), 0, 0, up(250), 0},
       2,
       {"                               THE MARKET SESSION", " DIVIDENDS:", "    Bonds - 0.75",
        "    Industrials - 1.25", "", " MARKET GAINERS:", "    Metals - UP 0.50",
        "    Housing Market - UP 2.50", "", " MARKET LOSERS:", "    Oil - DOWN 2.50",
        "    Utilities - DOWN 2.00"},
       {MoneyAmount{0, 11, 30}, {0, 9, 60}, {0, 9, 0}, ten, ten, {0, 102, 49}, ten},
       {up(100), up(100), up(100), up(100), up(100), up(100), up(100)},
       97,
       2},
      {"headline 104 after 34 polls: row 4 on Industrials and Transportation; nothing moves",
       34,
       {ten, ten, ten, ten, ten, ten, ten},
       {0, 0, 0, 0, 0, 0, 0},
       0,
       {"                               THE MARKET SESSION",
        " DIVIDENDS:", "    Industrials - 2.25", "    Transportation - 2.25", "",
        " MARKET GAINERS:", "", " MARKET LOSERS:"},
       {ten, ten, ten, ten, ten, ten, ten},
       {down(25), up(100), up(100), up(200), down(25), up(200), up(200)},
       104,
       4},
  };
  for (const SessionCase& c : cases) {
    RoundHarness h;
    h.new_game(2, 'Y');
    for (int poll = 0; poll < c.polls; ++poll) h.game.counters.step();
    h.game.state.prices = c.prices;
    h.game.state.movements = c.movements;
    h.game.state.session_picture_pick = c.picture_pick_before;
    h.game.screen.mirror_bull();
    h.game.screen.draw_page = 1;
    const ChanceCounters before = h.game.counters;
    h.game.run_market_session();

    expect_listing(h.page(1), c.listing, c.name);
    EXPECT_EQ(h.game.state.prices, c.prices_after) << c.name;
    EXPECT_EQ(h.game.state.movements, c.movements_after) << c.name;
    EXPECT_EQ(h.game.state.paper_headline, c.headline) << c.name;
    EXPECT_EQ(h.game.state.news_picture_pick, (c.headline - 70) % 5) << c.name;
    EXPECT_EQ(h.game.state.session_picture_pick, c.picture_pick_after) << c.name;
    // The session reads the counters and steps none of them.
    EXPECT_EQ(h.game.counters.chance_headline, before.chance_headline) << c.name;
    EXPECT_EQ(h.game.counters.chance_five, before.chance_five) << c.name;
  }
}

TEST(MarketSession, DividendsGoToEverySlotByItsShares) {
  // Headline 75: Utilities at 25 cents and Housing Market at 100 cents a share.
  RoundHarness h;
  h.new_game(3, 'Y');
  for (int poll = 0; poll < 5; ++poll) h.game.counters.step();
  h.game.state.holdings[0][2] = {1, 500, 0};    // 1,500 x 0.25 = 375.00
  h.game.state.holdings[2][5] = {0, 7, 0};      // 7 x 1.00 = 7.00
  h.game.state.holdings[4][2] = {65, 535, 0};   // 65,535 x 0.25 = 16,383.75
  h.game.state.holdings[4][5] = {60000, 0, 0};  // 60,000,000 x 1.00
  h.game.state.holdings[1][0] = {9, 0, 0};      // Metals pays nothing this session
  h.game.state.cash[2] = {1, 995, 50};
  h.game.state.cash[4] = {0, 0, 0};
  h.game.run_market_session();
  EXPECT_EQ(h.game.state.cash[0], (MoneyAmount{5, 375, 0}));
  EXPECT_EQ(h.game.state.cash[1], (MoneyAmount{5, 0, 0}));
  EXPECT_EQ(h.game.state.cash[2], (MoneyAmount{2, 2, 50}));
  EXPECT_EQ(h.game.state.cash[3], (MoneyAmount{5, 0, 0}));
  EXPECT_EQ(h.game.state.cash[4], (MoneyAmount{60016, 383, 75}));
}

// The figure right of the listing, pixel for pixel, against the figure
// drawn alone on the plain background.
std::vector<std::uint8_t> figure_pixels(const VideoPage& page) {
  std::vector<std::uint8_t> pixels;
  for (int y = 7 * 14; y < 23 * 14; ++y) {
    for (int x = 48 * 8; x < 640; ++x) pixels.push_back(page.pixel(x, y));
  }
  return pixels;
}

std::vector<std::uint8_t> reference_figure(bool bull) {
  Screen screen;
  screen.draw_plain_background();
  screen.mirror_bull();
  if (bull) {
    screen.place_figure(1, mirrored_bull_first_element);
    screen.draw_bull();
  } else {
    screen.place_figure(4, bear_first_element);
    screen.draw_bear();
  }
  return figure_pixels(screen.pages[0]);
}

TEST(MarketSession, FigureFollowsThePictureChoiceAndHandsTheNextOn) {
  const std::vector<std::uint8_t> bull = reference_figure(true);
  const std::vector<std::uint8_t> bear = reference_figure(false);
  ASSERT_NE(bull, bear);
  for (std::uint16_t pick = 0; pick < 5; ++pick) {
    RoundHarness h;
    h.new_game(1, 'N');
    h.game.state.session_picture_pick = pick;
    h.game.screen.mirror_bull();
    h.game.run_market_session();
    EXPECT_EQ(figure_pixels(h.game.screen.pages[0]), pick >= 2 ? bull : bear) << pick;
  }
}

}  // namespace
}  // namespace td::testing
