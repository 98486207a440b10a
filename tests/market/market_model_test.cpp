// The market model: merging a headline into the pending movements with the
// floor rule, the dividend table and its payment, gains and losses.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "control/game.hpp"
#include "platform/headless/headless_platform.hpp"
#include "support/fake_platform.hpp"

namespace td {
namespace {

using Bench = testing::GameBench;
using testing::fresh_game;

constexpr MovementWord up(int cents) { return static_cast<MovementWord>(cents); }
constexpr MovementWord down(int cents) { return static_cast<MovementWord>(0x0800 + cents); }

// A movement as signed cents, down words negative.
int signed_cents(MovementWord word) { return (word >> 8) ? -(word & 0xFF) : (word & 0xFF); }

enum Area { metals = 1, oil, utilities, transportation, bonds, housing, industrials };

TEST(MergeHeadline, CombinesOldAndNewWordsThenFloorsDropsBelowElevenDollars) {
  struct Case {
    const char* label;
    int headline;
    Area area;  // the headline's entry for it is given in the label
    MovementWord old_word;
    MoneyAmount price;
    MovementWord merged;
  };
  const std::vector<Case> cases = {
      {"old -100, new +100: equal and opposite", 72, metals, down(100), {0, 20, 0}, 0},
      {"old -100, new +250", 71, metals, down(100), {0, 20, 0}, up(150)},
      {"old -200, new -100: the larger drop", 75, metals, down(200), {0, 20, 0}, down(200)},
      {"old +50, new +100: the larger rise", 72, metals, up(50), {0, 20, 0}, up(100)},
      {"old +250, new +100", 72, metals, up(250), {0, 20, 0}, up(250)},
      {"old +100, new -25", 82, transportation, up(100), {0, 20, 0}, up(75)},
      {"old +25, new -250: the new direction", 73, metals, up(25), {0, 20, 0}, down(225)},
      {"cleared, new 0", 73, oil, 0, {0, 20, 0}, 0},
      {"cleared, new -250 at $11.00: no floor", 73, metals, 0, {0, 11, 0}, down(250)},
      {"cleared, new -250 at $10.99: floored", 73, metals, 0, {0, 10, 99}, down(25)},
      {"cleared, new -100 at $0.50: floored", 75, metals, 0, {0, 0, 50}, down(25)},
      {"old +100, new -250 at $10.00: -150 floored", 73, metals, up(100), {0, 10, 0}, down(25)},
      {"cleared, new +100 at $1.00: rises are never floored", 73, utilities, 0, {0, 1, 0}, up(100)},
      {"old -100, new +250 at $5.00: a rise after merging",
       71,
       metals,
       down(100),
       {0, 5, 0},
       up(150)},
      {"old -100, new +100 at $5.00: nothing to floor", 73, utilities, down(100), {0, 5, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto bench = fresh_game();
    Game& game = bench->game;
    game.state.movements.fill(0);
    game.state.prices.fill({0, 20, 0});
    game.state.movements[c.area - 1] = c.old_word;
    game.state.prices[c.area - 1] = c.price;
    game.merge_headline(c.headline);
    EXPECT_EQ(game.state.movements[c.area - 1], c.merged);
  }
}

TEST(MergeHeadline, FourteenHeadlinesFallOnBalanceTheOthersDoNot) {
  // The table's order: a headline whose index minus 70 leaves 0 or 1 when
  // divided by 5 sums to a net fall (the bear's), every other to 0 or more.
  auto bench = fresh_game();
  Game& game = bench->game;
  game.state.prices.fill({0, 20, 0});
  int falling = 0;
  for (int headline = msg::first_headline; headline <= msg::last_headline; ++headline) {
    SCOPED_TRACE(headline);
    game.clear_movements();
    game.merge_headline(headline);
    int sum = 0;
    for (const MovementWord word : game.state.movements) {
      const int magnitude = word & 0xFF;
      EXPECT_TRUE(word == 0 || ((word >> 8 == 0 || word >> 8 == 8) &&
                                (magnitude == 25 || magnitude == 50 || magnitude == 100 ||
                                 magnitude == 200 || magnitude == 250)))
          << std::hex << word;
      sum += signed_cents(word);
    }
    if ((headline - 70) % 5 <= 1) {
      ++falling;
      EXPECT_GE(sum, -850);
      EXPECT_LE(sum, -50);
    } else {
      EXPECT_GE(sum, 0);
    }
  }
  EXPECT_EQ(falling, 14);
}

TEST(MergeHeadline, ClearMovementsZeroesEveryArea) {
  auto bench = fresh_game();
  bench->game.state.movements.fill(down(200));
  bench->game.clear_movements();
  for (const MovementWord word : bench->game.state.movements) EXPECT_EQ(word, 0);
}

TEST(Dividends, TableByChanceFiveAndArea) {
  const std::uint16_t expected[5][area_count] = {
      {225, 200, 25, 25, 50, 100, 25},    {200, 175, 100, 75, 50, 150, 75},
      {150, 125, 125, 100, 75, 225, 125}, {100, 75, 150, 150, 150, 100, 150},
      {25, 25, 175, 225, 175, 75, 225},
  };
  auto bench = fresh_game();
  Game& game = bench->game;
  for (int row = 0; row < 5; ++row) {
    game.counters.chance_five = static_cast<std::uint16_t>(row);
    for (int area = 1; area <= area_count; ++area) {
      EXPECT_EQ(game.dividend_rate(area), expected[row][area - 1]) << row << "," << area;
    }
  }
}

TEST(Dividends, EverySlotCreditedByItsSharesWithCarries) {
  struct Case {
    const char* label;
    std::uint16_t chance_five;
    Area area;
    std::uint32_t shares;
    MoneyAmount cash_before, cash_after;
  };
  const std::vector<Case> cases = {
      {"1,500 shares at 225 cents", 0, metals, 1500, {0, 0, 0}, {3, 375, 0}},
      {"$1,500.00 receiving $600.00", 2, metals, 400, {1, 500, 0}, {2, 100, 0}},
      {"Housing at row 2 pays 225", 2, housing, 1, {0, 0, 0}, {0, 2, 25}},
      {"carry from the cents into the thousands", 0, utilities, 3, {0, 999, 25}, {1, 0, 0}},
      {"no shares, no dividend", 4, industrials, 0, {5, 0, 0}, {5, 0, 0}},
      {"the most shares stop at the largest cash",
       0,
       metals,
       65535999,
       {5, 0, 0},
       {65535, 999, 99}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto bench = fresh_game();
    Game& game = bench->game;
    game.counters.chance_five = c.chance_five;
    // Every slot, the computer's and those without a player included.
    for (int slot = 0; slot < slot_count; ++slot) {
      game.state.cash[slot] = c.cash_before;
      game.state.holdings[slot][c.area - 1] = {static_cast<std::uint16_t>(c.shares / 1000),
                                               static_cast<std::uint16_t>(c.shares % 1000), 0};
      game.state.holdings[slot][c.area % area_count] = {9, 0, 0};  // another area pays nothing
    }
    const std::uint16_t rate = game.pay_dividend(c.area);
    EXPECT_EQ(rate, game.dividend_rate(c.area));
    for (int slot = 0; slot < slot_count; ++slot) {
      EXPECT_EQ(game.state.cash[slot], c.cash_after) << "slot " << slot;
    }
  }
}

TEST(PriceMoves, GainsAndLossesWithTheRefusalBelowOneDollar) {
  struct Case {
    MoneyAmount price;
    MovementWord movement;
    MoneyAmount after;
    bool listed;  // apply_loss's result; gains always take effect
  };
  const std::vector<Case> cases = {
      {{0, 10, 80}, up(50), {0, 11, 30}, true},
      {{0, 9, 99}, up(250), {0, 12, 49}, true},
      {{0, 10, 0}, up(25), {0, 10, 25}, true},
      {{0, 12, 10}, down(250), {0, 9, 60}, true},
      {{0, 10, 0}, down(25), {0, 9, 75}, true},
      {{0, 1, 10}, down(25), {0, 0, 85}, true},
      {{0, 1, 0}, down(25), {0, 0, 75}, true},
      {{0, 0, 85}, down(25), {0, 0, 85}, false},
      {{0, 2, 10}, down(200), {0, 2, 10}, false},
      {{0, 3, 10}, down(250), {0, 0, 60}, true},
      {{0, 12, 0}, down(200), {0, 10, 0}, true},
      {{0, 999, 90}, up(250), {0, 1002, 40}, true},  // past $999.99 the dollars run on
      {{0, 65533, 0}, up(250), {0, 65535, 50}, true},
      {{0, 65534, 99}, up(250), {0, 65535, 99}, true},  // the largest price the form holds
      {{0, 65535, 99}, up(25), {0, 65535, 99}, true},
  };
  for (const Case& c : cases) {
    auto bench = fresh_game();
    Game& game = bench->game;
    game.state.prices[bonds - 1] = c.price;
    game.state.movements[bonds - 1] = c.movement;
    bool listed = true;
    if (c.movement >> 8) {
      listed = game.apply_loss(bonds);
    } else {
      game.apply_gain(bonds);
    }
    EXPECT_EQ(game.state.prices[bonds - 1], c.after)
        << c.price.units << "." << c.price.cents << " by " << signed_cents(c.movement);
    EXPECT_EQ(listed, c.listed);
    EXPECT_EQ(game.state.movements[bonds - 1], c.movement) << "the movement stays pending";
    for (int area = 1; area <= area_count; ++area) {
      if (area != bonds) {
        EXPECT_EQ(game.state.prices[area - 1], (MoneyAmount{0, 10, 0}));
      }
    }
  }
}

TEST(PriceMoves, FirstSessionDropsEveryFallingAreaByExactlyAQuarter) {
  // Whatever the first headline, a new game's falling areas go to $9.75 and
  // its rising areas rise by their full entry.
  auto bench = fresh_game();
  Game& game = bench->game;
  for (int state = 0; state < 35; ++state) {
    game.counters.step();
    game.reset_game_state();
    SCOPED_TRACE(static_cast<int>(game.counters.chance_headline));
    std::array<MovementWord, area_count> unfloored{};
    {
      auto other = fresh_game();
      other->game.state.prices.fill({0, 20, 0});
      other->game.clear_movements();
      other->game.merge_headline(game.counters.chance_headline);
      unfloored = other->game.state.movements;
    }
    for (int area = 1; area <= area_count; ++area) {
      const MovementWord word = game.state.movements[area - 1];
      const int table = signed_cents(unfloored[area - 1]);
      if (table < 0) {
        EXPECT_TRUE(game.apply_loss(area));
        EXPECT_EQ(game.state.prices[area - 1], (MoneyAmount{0, 9, 75}));
      } else {
        EXPECT_EQ(word, unfloored[area - 1]);
        if (table > 0) game.apply_gain(area);
        EXPECT_EQ(game.state.prices[area - 1].units * 100 + game.state.prices[area - 1].cents,
                  1000 + table);
      }
    }
  }
}

}  // namespace
}  // namespace td
