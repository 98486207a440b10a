// SPDX-License-Identifier: GPL-3.0-or-later
// The chart's layout as values: for games short and long, with long names
// and near the winning worth, no two texts overlap, everything stays inside
// the picture, the biggest moves carry their headlines, and the axes follow
// the figures.
#include "saves/chart_layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/money.hpp"

namespace td::testing {
namespace {

// Rounds to the nearest cent, since a product such as 0.29 * 100 lands just below 29 in binary and
// a plain cast would lose a cent. The value must not be negative, because cents are unsigned.
MoneyAmount in_dollars(double value) {
  return amount_from_cents(static_cast<std::uint64_t>(std::llround(value * 100)));
}

// A made-up game: every area's price and every player's worth after each
// round, from functions of the round and the area or player.
struct MadeUpGame {
  // Becomes part of the test's name, so it has to be unique among the games and keep to letters,
  // digits and underscores.
  const char* name;
  // Needs at least one name, as the title takes the first.
  std::vector<std::string> players;
  int rounds;
  std::function<double(int round, int area)> price;
  std::function<double(int round, int player)> worth;
  const char* headline = "OIL GLUT WORLDWIDE";
};

// Builds rounds + 1 entries: entry 0 is the state before play and has no headline, so a game of
// one round has two entries. The number put after each headline makes the rounds' texts differ.
GameChart chart_of_made_up(const MadeUpGame& game) {
  GameChart chart;
  chart.title = game.players.front() + " and the others, 21 December 2026";
  chart.subtitle = "Tickertape Duel, game made-up-1: " + std::to_string(game.rounds) +
                   " rounds played, last played 2026-12-21 06:40";
  chart.players = game.players;
  for (int round = 0; round <= game.rounds; ++round) {
    ChartRound figures;
    for (int area = 0; area < area_count; ++area) {
      figures.prices[static_cast<std::size_t>(area)] = in_dollars(game.price(round, area));
    }
    for (int player = 0; player < static_cast<int>(game.players.size()); ++player) {
      figures.worth.push_back(in_dollars(game.worth(round, player)));
    }
    if (round > 0) figures.headline = std::string(game.headline) + " " + std::to_string(round);
    chart.rounds.push_back(std::move(figures));
  }
  return chart;
}

// Prices that wander, each area its own way, with a big move now and then.
double wandering(int round, int area) {
  // Rounds 3, 10, 17 and so on push even areas up and odd ones down by $2.50, and the next round
  // takes the push away again. Together with the wave of $3.00 prices stay between $4.50 and
  // $15.50, so they are never negative.
  const double big = round % 7 == 3 ? 2.5 : 0.0;
  return 10 + 3 * std::sin(round * 0.7 + area) + big * (area % 2 == 0 ? 1 : -1);
}

// Has to be defined before the games, which copy it while the file's globals are initialised in
// order.
const std::string twenty_wide = "WWWWWWWWWWWWWWWWWWWW";

// The worths lie on both sides of the $50,000 from which the winning line is expected: long_names
// ends at $48,200 at most, near_the_winner at $65,010 and past_the_winner at $109,000. flat_prices
// has no move and no spread at all, the case where headlines and axis checks have nothing to work
// on. In moves_side_by_side the prices jump at round 20 and fall back at round 26, so large moves
// stand close together.
const MadeUpGame games[] = {
    {"one_round",
     {"Ann", "Computer"},
     1,
     wandering,
     [](int round, int player) { return 5000.0 + 100 * round * player; }},
    {"nine_rounds",
     {"Ann", "Bo", "Computer"},
     9,
     wandering,
     [](int round, int player) { return 5000.0 + 300.0 * round * (player + 1); }},
    {"flat_prices", {"Ann"}, 4, [](int, int) { return 10.0; }, [](int, int) { return 5000.0; }},
    {"long_names",
     {twenty_wide, twenty_wide + "", "MMMMMMMMMMMMMMMMMMMM", "mmmmmmmmmmmmmmmmmmmm", "Computer"},
     12,
     wandering,
     [](int round, int player) { return 5000.0 + 900.0 * round * player; },
     "THE CD RATE DROPS BELOW INFLATION RATE"},
    {"near_the_winner",
     {"Ann", "Computer"},
     30,
     wandering,
     [](int round, int player) { return 5000.0 + 2000.0 * round + 10.0 * player; }},
    {"past_the_winner",
     {"Ann", "Computer"},
     40,
     wandering,
     [](int round, int player) { return 5000.0 + 2600.0 * round * (player + 1) / 2; }},
    {"a_long_game",
     {"Ann", "Bo", "Cy", "Di", "Computer"},
     150,
     wandering,
     [](int round, int player) { return 5000.0 + 150.0 * round + 400.0 * player; }},
    {"moves_side_by_side",
     {"Ann", "Computer"},
     60,
     [](int round, int area) { return round >= 20 && round <= 25 ? 10.0 + round + area : 10.0; },
     [](int round, int) { return 5000.0 + 10.0 * round; }},
};

class ChartLayoutOf : public ::testing::TestWithParam<MadeUpGame> {
 protected:
  // Runs before each test of each game, so no test sees a layout that another has used.
  void SetUp() override {
    chart = chart_of_made_up(GetParam());
    layout = lay_out_chart(chart);
  }
  GameChart chart;
  ChartLayout layout;
};

TEST_P(ChartLayoutOf, HasNoTextOverAnotherAndEverythingInsideThePicture) {
  const ChartBox picture{0, 0, layout.width, layout.height};
  for (std::size_t i = 0; i < layout.texts.size(); ++i) {
    const ChartText& text = layout.texts[i];
    EXPECT_TRUE(box_inside(text.box, picture)) << text.text;
    // Starts after i, so each pair is compared once and no text with itself.
    for (std::size_t j = i + 1; j < layout.texts.size(); ++j) {
      EXPECT_FALSE(boxes_overlap(text.box, layout.texts[j].box))
          << '"' << text.text << "\" and \"" << layout.texts[j].text << '"';
    }
  }
  for (const ChartRect& rect : layout.rects) EXPECT_TRUE(box_inside(rect.box, picture));
  for (const ChartLine& line : layout.lines) {
    for (const auto& [x, y] : line.points) {
      EXPECT_TRUE(x >= 0 && x <= layout.width && y >= 0 && y <= layout.height) << x << ',' << y;
    }
  }
}

TEST_P(ChartLayoutOf, NamesEveryPlayerInItsLegendAndTheTitle) {
  std::size_t legends = 0;
  for (const ChartText& text : layout.texts) legends += text.role == TextRole::legend ? 1 : 0;
  EXPECT_EQ(legends, static_cast<std::size_t>(area_count) + chart.players.size());
  // True when a text of that role begins with start; rfind from position 0 looks at the beginning
  // only. Callers pass at most 8 characters of a name, so one cut short to fit its place can still
  // be found.
  const auto has = [&](TextRole role, const std::string& start) {
    return std::any_of(layout.texts.begin(), layout.texts.end(), [&](const ChartText& text) {
      return text.role == role && text.text.rfind(start, 0) == 0;
    });
  };
  EXPECT_TRUE(has(TextRole::title, chart.players.front().substr(0, 8)));
  EXPECT_TRUE(has(TextRole::legend, "Metals"));
  EXPECT_TRUE(has(TextRole::legend, chart.players.front().substr(0, 8)));
}

TEST_P(ChartLayoutOf, PrintsTheHeadlinesOfTheBiggestMovesWithoutOverlap) {
  const std::vector<std::size_t> biggest = biggest_moves(chart);
  // A game with fewer than three big moves needs only as many headlines as it has moves, and a
  // flat one needs none.
  const std::size_t expected = std::min<std::size_t>(3, biggest.size());
  EXPECT_GE(layout.headline_rounds.size(), expected);
  EXPECT_LE(layout.headline_rounds.size(), 5u);
  // The biggest move of all is always among them, and each one printed is
  // the headline that announced its round's move.
  if (!biggest.empty()) {
    EXPECT_NE(std::find(layout.headline_rounds.begin(), layout.headline_rounds.end(), biggest[0]),
              layout.headline_rounds.end());
  }
  std::vector<const ChartText*> printed;
  for (const ChartText& text : layout.texts) {
    if (text.role == TextRole::headline) printed.push_back(&text);
  }
  // Stops here when the counts differ, since the loop pairs the two lists by index.
  ASSERT_EQ(printed.size(), layout.headline_rounds.size());
  for (std::size_t i = 0; i < printed.size(); ++i) {
    // A round's move was announced at the end of the round before, hence the - 1: for a move in
    // round 4 the text is the one ending in 3.
    const std::string& announced = chart.rounds[layout.headline_rounds[i] - 1].headline;
    const std::string shown = printed[i]->text;
    // Only the part before an ellipsis is compared. Without one, find gives npos and the whole
    // text has to match the beginning of the announcement.
    EXPECT_EQ(announced.rfind(shown.substr(0, shown.find("\u2026")), 0), 0u) << shown;
    // Pixel rows count downwards, so above means a smaller number.
    EXPECT_LE(printed[i]->box.bottom, layout.prices.plot.top) << "above the prices";
  }
}

// A money axis holds every figure, on round ticks, and wastes no more than
// a step at either end.
void expect_follows(const ChartAxis& axis, double least, double greatest) {
  EXPECT_LE(axis.low, least + 1e-6);
  EXPECT_GE(axis.high, greatest - 1e-6);
  // Splits the step into a power of ten and a factor, which has to be 1, 2 or 5: a step of 500
  // gives 100 and 5 and passes, while 250 gives 2.5 and fails.
  const double power = std::pow(10.0, std::floor(std::log10(axis.step)));
  const double factor = axis.step / power;
  EXPECT_TRUE(std::abs(factor - 1) < 1e-9 || std::abs(factor - 2) < 1e-9 ||
              std::abs(factor - 5) < 1e-9)
      << axis.step;
  EXPECT_LT(axis.low, least + axis.step + 1e-6);
  EXPECT_GT(axis.high, greatest - axis.step - 1e-6);
  // Leaves only this helper when it fails; the calling test goes on.
  ASSERT_GE(axis.ticks.size(), 2u);
  EXPECT_LE(axis.ticks.size(), 12u);
  for (const double tick : axis.ticks) {
    // std::remainder measures to the nearest multiple, so a tick a hair below one gives nearly 0,
    // where std::fmod would give nearly a whole step.
    EXPECT_NEAR(std::remainder(tick, axis.step), 0, 1e-6) << tick;
  }
}

TEST_P(ChartLayoutOf, ScalesItsAxesToTheFiguresWithTheWinnersLineWhenNear) {
  const auto in_dollars_of = [](const MoneyAmount& amount) {
    return static_cast<double>(amount_in_cents(amount)) / 100.0;
  };
  double least_price = 1e9, greatest_price = 0, least_worth = 1e9, greatest_worth = 0;
  for (const ChartRound& round : chart.rounds) {
    for (const MoneyAmount& price : round.prices) {
      least_price = std::min(least_price, in_dollars_of(price));
      greatest_price = std::max(greatest_price, in_dollars_of(price));
    }
    for (const MoneyAmount& worth : round.worth) {
      least_worth = std::min(least_worth, in_dollars_of(worth));
      greatest_worth = std::max(greatest_worth, in_dollars_of(worth));
    }
  }
  // Equal prices have no spread to measure an axis against, so flat_prices is passed over here and
  // for the worth below.
  if (greatest_price > least_price) expect_follows(layout.prices.axis, least_price, greatest_price);
  // The winning line is expected from half the winning sum on. The axis must then reach $100,000
  // even if nobody does: with a greatest worth of $65,010 it is checked against 100000.
  const bool near = greatest_worth >= 50000;
  EXPECT_EQ(layout.winning_line_shown, near);
  if (greatest_worth > least_worth) {
    expect_follows(layout.worth.axis, least_worth,
                   near ? std::max(greatest_worth, 100000.0) : greatest_worth);
  }
  const bool labelled =
      std::any_of(layout.texts.begin(), layout.texts.end(),
                  [](const ChartText& t) { return t.role == TextRole::winning_line; });
  EXPECT_EQ(labelled, near);
}

INSTANTIATE_TEST_SUITE_P(Games, ChartLayoutOf, ::testing::ValuesIn(games),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(ChartAxis, OfOneValueStillHasRoom) {
  const ChartAxis axis = axis_for(10, 10);
  EXPECT_LT(axis.low, 10);
  EXPECT_GT(axis.high, 10);
}

// Texts cut to fit end in an ellipsis and fit; wrapped ones keep every word
// while the lines last.
TEST(ChartText, ShortenedAndWrappedToFit) {
  const ChartFont font{15, false};
  const std::string name = twenty_wide;
  const std::string cut = fitted_text(name, font, 100);
  EXPECT_LE(text_width(cut, font), 100);
  // The ellipsis is one character but three bytes in UTF-8, so the last three bytes are compared.
  EXPECT_EQ(cut.substr(cut.size() - 3), "\u2026");
  EXPECT_EQ(fitted_text("Ann", font, 100), "Ann");

  const std::vector<std::string> lines =
      wrapped_text("Ann, Bo, Cy and Computer, 21 December 2026", font, 150, 5);
  ASSERT_GT(lines.size(), 1u);
  std::string joined;
  for (const std::string& line : lines) {
    EXPECT_LE(text_width(line, font), 150) << line;
    // Joining with single blanks gives the text back only if lines break at blanks and no word is
    // lost or split.
    joined += (joined.empty() ? "" : " ") + line;
  }
  EXPECT_EQ(joined, "Ann, Bo, Cy and Computer, 21 December 2026");
  // More text than two lines can hold: the count stays at the limit and the last line shows the
  // cut.
  const std::vector<std::string> two =
      wrapped_text(std::string(40, 'x') + " " + std::string(40, 'y') + " z", font, 150, 2);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two.back().substr(two.back().size() - 3), "\u2026");
}

}  // namespace
}  // namespace td::testing
