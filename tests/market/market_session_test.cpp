// SPDX-License-Identifier: GPL-3.0-or-later
// The market session: dividends of the two chosen areas, gainers and
// losers, the next headline's movements and pictures (apply_session), and
// the session screen that lists them with the figure (draw_market_session).
#include "market/market_session.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "core/movement.hpp"
#include "market/market_model.hpp"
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

// (area, cents) of a dividend or a price change.
using AreaCents = std::pair<int, unsigned>;

std::vector<AreaCents> listed(const std::vector<SessionReport::PriceChange>& changes) {
  std::vector<AreaCents> pairs;
  for (const auto& change : changes) pairs.emplace_back(change.area, change.cents);
  return pairs;
}

// The counters after that many polls since the program started.
ChanceCounters after_polls(int polls) {
  ChanceCounters chance;
  for (int poll = 0; poll < polls; ++poll) chance.step();
  return chance;
}

struct SessionCase {
  const char* name;
  int polls;  // since the program started: headline polls mod 35, dividend row polls mod 5
  std::array<MoneyAmount, area_count> prices;
  std::array<Movement, area_count> movements;
  Animal figure_before;
  // The report: the dividends, the gainers and the losers as (area, cents).
  std::array<AreaCents, 2> dividends;
  std::vector<AreaCents> gainers;
  std::vector<AreaCents> losers;
  std::vector<std::string> listing;  // rows 2-17, columns 0-47, trailing blanks dropped
  std::array<MoneyAmount, area_count> prices_after;
  std::array<Movement, area_count> movements_after;
  int headline;
  Animal picture_after;  // the newspaper's portrait and the next session's figure
};

constexpr MoneyAmount ten{0, 10, 0};

// The whole page must show exactly the listing rows given, the prompt, and
// nothing else left of the figure.
void expect_listing(const Grid& grid, const std::vector<std::string>& listing) {
  for (int row = 1; row < 25; ++row) {
    const std::size_t k = static_cast<std::size_t>(row - 2);
    std::string expected = row >= 2 && k < listing.size() ? listing[k] : "";
    if (row == 23) expected = std::string(34, ' ') + "Press any key to proceed with game.";
    // The figure stands right of column 47 on rows 7-22.
    const bool beside_figure = row >= 7 && row <= 22;
    std::string shown = grid[static_cast<std::size_t>(row)].substr(0, beside_figure ? 48 : 80);
    shown.erase(shown.find_last_not_of(' ') + 1);
    EXPECT_EQ(shown, expected) << "row " << row;
  }
}

TEST(MarketSession, PaysListsMovesAndPicksTheNextHeadline) {
  const SessionCase cases[] = {
      {"headline 5: row 0 on Utilities and Housing Market; a first session",
       5,
       {ten, ten, ten, ten, ten, ten, ten},
       {rise(250), drop(25), drop(25), rise(25), drop(25), drop(25), rise(25)},
       Animal::bull,
       {{{3, 25}, {6, 100}}},
       {{1, 250}, {4, 25}, {7, 25}},
       {{2, 25}, {3, 25}, {5, 25}, {6, 25}},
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
       // Headline 5 with every drop of an area below $11.00 cut to $0.25.
       {drop(100), rise(200), drop(25), drop(25), drop(25), drop(25), drop(25)},
       5,
       Animal::bear},
      {"headline 2: row 2 on Oil and Transportation; no gainers, one loser too cheap to fall",
       2 + 35 * 3,
       {MoneyAmount{0, 0, 85}, {0, 1, 10}, ten, ten, {0, 5, 0}, ten, ten},
       {drop(25), drop(25), still, still, drop(25), still, still},
       Animal::bear,
       {{{2, 125}, {4, 100}}},
       {},
       {{2, 25}, {5, 25}},
       {"                               THE MARKET SESSION", " DIVIDENDS:", "    Oil - 1.25",
        "    Transportation - 1.00", "", " MARKET GAINERS:", "",
        " MARKET LOSERS:", "    Oil - DOWN 0.25", "    Bonds - DOWN 0.25"},
       {MoneyAmount{0, 0, 85}, {0, 0, 85}, ten, ten, {0, 4, 75}, ten, ten},
       {rise(100), rise(100), drop(25), rise(100), drop(25), drop(25), rise(100)},
       2,
       Animal::bull},
      {"headline 27: row 2 on Bonds and Industrials; full moves above $11.00",
       27,
       {MoneyAmount{0, 10, 80}, {0, 12, 10}, {0, 11, 0}, ten, ten, {0, 99, 99}, ten},
       {rise(50), drop(250), drop(200), still, still, rise(250), still},
       Animal::bull,
       {{{5, 75}, {7, 125}}},
       {{1, 50}, {6, 250}},
       {{2, 250}, {3, 200}},
       {"                               THE MARKET SESSION", " DIVIDENDS:", "    Bonds - 0.75",
        "    Industrials - 1.25", "", " MARKET GAINERS:", "    Metals - UP 0.50",
        "    Housing Market - UP 2.50", "", " MARKET LOSERS:", "    Oil - DOWN 2.50",
        "    Utilities - DOWN 2.00"},
       {MoneyAmount{0, 11, 30}, {0, 9, 60}, {0, 9, 0}, ten, ten, {0, 102, 49}, ten},
       {rise(100), rise(100), rise(100), rise(100), rise(100), rise(100), rise(100)},
       27,
       Animal::bull},
      {"headline 34 after 34 polls: row 4 on Industrials and Transportation; nothing moves",
       34,
       {ten, ten, ten, ten, ten, ten, ten},
       {still, still, still, still, still, still, still},
       Animal::bear,
       {{{7, 225}, {4, 225}}},
       {},
       {},
       {"                               THE MARKET SESSION",
        " DIVIDENDS:", "    Industrials - 2.25", "    Transportation - 2.25", "",
        " MARKET GAINERS:", "", " MARKET LOSERS:"},
       {ten, ten, ten, ten, ten, ten, ten},
       {drop(25), rise(100), rise(100), rise(200), drop(25), rise(200), rise(200)},
       34,
       Animal::bull},
  };
  for (const SessionCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameState state = a_new_game();
    state.prices = c.prices;
    state.movements = c.movements;
    state.session_figure = c.figure_before;
    const SessionReport report = apply_session(state, after_polls(c.polls));

    EXPECT_EQ(report.dividends[0].area, c.dividends[0].first);
    EXPECT_EQ(report.dividends[0].cents, c.dividends[0].second);
    EXPECT_EQ(report.dividends[1].area, c.dividends[1].first);
    EXPECT_EQ(report.dividends[1].cents, c.dividends[1].second);
    EXPECT_EQ(listed(report.gainers), c.gainers);
    EXPECT_EQ(listed(report.losers), c.losers);
    EXPECT_EQ(report.figure, c.figure_before);
    EXPECT_EQ(state.prices, c.prices_after);
    EXPECT_EQ(state.movements, c.movements_after);
    EXPECT_EQ(state.paper_headline, c.headline);
    EXPECT_EQ(state.news_portrait, c.picture_after);
    EXPECT_EQ(state.session_figure, c.picture_after);

    // Drawn into the hidden page, as the game composes it; the other page
    // is left alone.
    Screen screen;
    screen.draw_page = 1;
    draw_market_session(screen, report);
    expect_listing(read_grid(screen.pages[1]), c.listing);
    EXPECT_EQ(screen.pages[0].generation, 0u);
  }
}

TEST(MarketSession, DividendsGoToEverySlotByItsShares) {
  // Five polls: Utilities at 25 cents and Housing Market at 100 cents a share.
  GameState state = a_new_game();
  state.holding(0, 3) = {1, 500, 0};    // 1,500 x 0.25 = 375.00
  state.holding(2, 6) = {0, 7, 0};      // 7 x 1.00 = 7.00
  state.holding(4, 3) = {65, 535, 0};   // 65,535 x 0.25 = 16,383.75
  state.holding(4, 6) = {60000, 0, 0};  // 60,000,000 x 1.00
  state.holding(1, 1) = {9, 0, 0};      // Metals pays nothing this session
  state.cash[2] = {1, 995, 50};
  state.cash[4] = {0, 0, 0};
  apply_session(state, after_polls(5));
  EXPECT_EQ(state.cash[0], (MoneyAmount{5, 375, 0}));
  EXPECT_EQ(state.cash[1], (MoneyAmount{5, 0, 0}));
  EXPECT_EQ(state.cash[2], (MoneyAmount{2, 2, 50}));
  EXPECT_EQ(state.cash[3], (MoneyAmount{5, 0, 0}));
  EXPECT_EQ(state.cash[4], (MoneyAmount{60016, 383, 75}));
}

TEST(MarketSession, NextPicturesFollowTheDividendRowAndTheFigureIsThePreviousOne) {
  // Rows 0 and 1 bring the bear, rows 2 to 4 the bull; the session shows
  // the figure that the session before picked.
  const Animal expected[5] = {Animal::bear, Animal::bear, Animal::bull, Animal::bull, Animal::bull};
  for (std::uint16_t row = 0; row < 5; ++row) {
    for (const Animal before : {Animal::bull, Animal::bear}) {
      GameState state = a_new_game();
      state.session_figure = before;
      ChanceCounters chance;
      chance.dividend_row = row;
      const SessionReport report = apply_session(state, chance);
      EXPECT_EQ(report.figure, before) << row;
      EXPECT_EQ(state.news_portrait, expected[row]) << row;
      EXPECT_EQ(state.session_figure, expected[row]) << row;
    }
  }
}

// The figure right of the listing, pixel for pixel, against the figure
// drawn alone on the plain background.
std::vector<std::uint8_t> figure_pixels(const VideoPage& page) {
  std::vector<std::uint8_t> pixels;
  for (int y = 7 * cell_height; y < 23 * cell_height; ++y) {
    for (int x = 48 * cell_width; x < screen_width; ++x) pixels.push_back(page.pixel(x, y));
  }
  return pixels;
}

std::vector<std::uint8_t> reference_figure(Animal animal) {
  Screen screen;
  screen.draw_plain_background();
  if (animal == Animal::bull) {
    screen.draw_figure(Figure::mirrored_bull, FigurePlace::session_mirrored_bull);
  } else {
    screen.draw_figure(Figure::bear, FigurePlace::session_bear);
  }
  return figure_pixels(screen.pages[0]);
}

TEST(MarketSession, ScreenShowsTheReportsFigure) {
  ASSERT_NE(reference_figure(Animal::bull), reference_figure(Animal::bear));
  for (const Animal animal : {Animal::bull, Animal::bear}) {
    SessionReport report;
    report.dividends = {{{1, 25}, {4, 25}}};
    report.figure = animal;
    Screen screen;
    draw_market_session(screen, report);
    EXPECT_EQ(figure_pixels(screen.pages[0]), reference_figure(animal))
        << (animal == Animal::bull ? "bull" : "bear");
  }
}

}  // namespace
}  // namespace td::testing
