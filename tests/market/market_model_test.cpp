// SPDX-License-Identifier: GPL-3.0-or-later
// The market model: merging a headline into the pending movements with the
// floor rule, the dividend table and its payment, rises and drops.
#include "market/market_model.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "control/chance_counters.hpp"
#include "core/movement.hpp"
#include "market/headlines.hpp"
#include "market/market_session.hpp"

namespace td {
namespace {

enum Area { metals = 1, oil, utilities, transportation, bonds, housing, industrials };

// A movement as signed cents, drops negative.
int signed_cents(Movement m) { return is_drop(m) ? -m.cents : m.cents; }

// Every price at price and nothing pending.
GameState market_at(MoneyAmount price) {
  GameState state;
  state.prices.fill(price);
  state.movements.fill(still);
  return state;
}

TEST(MergeHeadline, CombinesPendingAndNewMovementsThenFloorsDropsBelowElevenDollars) {
  struct Case {
    const char* label;
    int headline;
    Area area;  // the headline's entry for it is given in the label
    Movement pending;
    MoneyAmount price;
    Movement merged;
  };
  const std::vector<Case> cases = {
      {"pending -100, new +100: equal and opposite", 2, metals, drop(100), {0, 20, 0}, still},
      {"pending -100, new +250", 1, metals, drop(100), {0, 20, 0}, rise(150)},
      {"pending -200, new -100: the larger drop", 5, metals, drop(200), {0, 20, 0}, drop(200)},
      {"pending +50, new +100: the larger rise", 2, metals, rise(50), {0, 20, 0}, rise(100)},
      {"pending +250, new +100", 2, metals, rise(250), {0, 20, 0}, rise(250)},
      {"pending +100, new -25", 12, transportation, rise(100), {0, 20, 0}, rise(75)},
      {"pending +25, new -250: the new direction", 3, metals, rise(25), {0, 20, 0}, drop(225)},
      {"still, new 0", 3, oil, still, {0, 20, 0}, still},
      {"still, new -250 at $11.00: no floor", 3, metals, still, {0, 11, 0}, drop(250)},
      {"still, new -250 at $10.99: floored", 3, metals, still, {0, 10, 99}, drop(25)},
      {"still, new -100 at $0.50: floored", 5, metals, still, {0, 0, 50}, drop(25)},
      {"pending +100, new -250 at $10.00: -150 floored",
       3,
       metals,
       rise(100),
       {0, 10, 0},
       drop(25)},
      {"still, new +100 at $1.00: rises are never floored",
       3,
       utilities,
       still,
       {0, 1, 0},
       rise(100)},
      {"pending -100, new +250 at $5.00: a rise after merging",
       1,
       metals,
       drop(100),
       {0, 5, 0},
       rise(150)},
      {"pending -100, new +100 at $5.00: nothing to floor",
       3,
       utilities,
       drop(100),
       {0, 5, 0},
       still},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    GameState state = market_at({0, 20, 0});
    state.movement_of(c.area) = c.pending;
    state.price_of(c.area) = c.price;
    merge_headline(state, c.headline);
    EXPECT_EQ(state.movement_of(c.area), c.merged);
  }
}

TEST(MergeHeadline, FourteenHeadlinesFallOnBalanceTheOthersDoNot) {
  // The table's order: a headline whose index leaves 0 or 1 when divided by
  // 5 (picked with the bear) sums to a net fall, every other to 0 or more.
  int falling = 0;
  for (int index = 0; index < headline_count; ++index) {
    SCOPED_TRACE(index);
    GameState state = market_at({0, 20, 0});
    merge_headline(state, index);
    int sum = 0;
    for (const Movement m : state.movements) {
      EXPECT_TRUE(m == still || m.cents == 25 || m.cents == 50 || m.cents == 100 ||
                  m.cents == 200 || m.cents == 250)
          << static_cast<int>(m.cents);
      sum += signed_cents(m);
    }
    if (index % 5 <= 1) {
      ++falling;
      EXPECT_GE(sum, -850);
      EXPECT_LE(sum, -50);
    } else {
      EXPECT_GE(sum, 0);
    }
  }
  EXPECT_EQ(falling, 14);
}

// The session's dividends through the whole cycle of the chance counters:
// every session pays its two areas at its row to every slot, each rate a
// whole number of quarters that the session line can print, and over the
// cycle every entry of the table is paid by some session.
TEST(Dividends, EverySessionOfTheChanceCyclePaysBothAreasToEverySlot) {
  std::map<std::pair<int, int>, unsigned> paid;  // (row, area) to cents a share
  ChanceCounters chance;
  for (std::uint64_t poll = 0; poll < ChanceCounters::cycle_length; ++poll, chance.step()) {
    SCOPED_TRACE("headline " + std::to_string(chance.headline));
    GameState state = market_at({0, 10, 0});
    // Slot k holds k + 1 shares of every area, and no cash.
    for (int slot = 0; slot < slot_count; ++slot) {
      for (int area = 1; area <= area_count; ++area) {
        state.holding(slot, area) = {0, static_cast<std::uint16_t>(slot + 1), 0};
      }
    }
    const SessionReport report = apply_session(state, chance);
    const std::array<int, 2> areas = {chance.first_dividend_area + 1,
                                      chance.second_dividend_area + 1};
    EXPECT_NE(areas[0], areas[1]);
    unsigned per_share = 0;
    for (std::size_t k = 0; k < 2; ++k) {
      const SessionReport::Dividend dividend = report.dividends[k];
      EXPECT_EQ(dividend.area, areas[k]);
      EXPECT_EQ(dividend.cents % 25, 0u) << "area " << dividend.area;
      EXPECT_GE(dividend.cents, 25u) << "area " << dividend.area;
      EXPECT_LE(dividend.cents, 225u) << "area " << dividend.area;
      paid.emplace(std::pair{int{chance.dividend_row}, dividend.area}, dividend.cents);
      per_share += dividend.cents;
    }
    for (int slot = 0; slot < slot_count; ++slot) {
      EXPECT_EQ(price_in_cents(state.cash[static_cast<std::size_t>(slot)]),
                per_share * static_cast<unsigned>(slot + 1))
          << "slot " << slot;
    }
  }
  EXPECT_EQ(paid.size(), static_cast<std::size_t>(5 * area_count))
      << "entries of the table that no session pays";
  // Three sessions as the game is known to play them.
  EXPECT_EQ((paid[{0, utilities}]), 25u) << "headline 5's first area";
  EXPECT_EQ((paid[{0, housing}]), 100u) << "headline 5's second area";
  EXPECT_EQ((paid[{2, oil}]), 125u) << "headline 2's first area";
  EXPECT_EQ((paid[{2, transportation}]), 100u) << "headline 2's second area";
  EXPECT_EQ((paid[{2, housing}]), 225u);
}

TEST(Dividends, EverySlotCreditedByItsSharesWithCarries) {
  struct Case {
    const char* label;
    std::uint16_t row;
    Area area;
    unsigned rate;  // the table's, worked by hand
    std::uint32_t shares;
    MoneyAmount cash_before, cash_after;
  };
  const std::vector<Case> cases = {
      {"1,500 shares at 225 cents", 0, metals, 225, 1500, {0, 0, 0}, {3, 375, 0}},
      {"$1,500.00 receiving $600.00", 2, metals, 150, 400, {1, 500, 0}, {2, 100, 0}},
      {"Housing at row 2 pays 225", 2, housing, 225, 1, {0, 0, 0}, {0, 2, 25}},
      {"carry from the cents into the thousands", 0, utilities, 25, 3, {0, 999, 25}, {1, 0, 0}},
      {"no shares, no dividend", 4, industrials, 225, 0, {5, 0, 0}, {5, 0, 0}},
      {"the most shares stop at the largest cash",
       0,
       metals,
       225,
       65535999,
       {5, 0, 0},
       {65535, 999, 99}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    GameState state = market_at({0, 10, 0});
    // The second paying area is one that nobody holds; the area after the
    // case's is held by everyone but does not pay this session.
    const int unpaid_area = c.area % area_count + 1;
    const int unheld_area = unpaid_area % area_count + 1;
    ChanceCounters chance;
    chance.dividend_row = c.row;
    chance.first_dividend_area = static_cast<std::uint16_t>(c.area - 1);
    chance.second_dividend_area = static_cast<std::uint16_t>(unheld_area - 1);
    // Every slot, the computer's and those without a player included.
    for (int slot = 0; slot < slot_count; ++slot) {
      state.cash[static_cast<std::size_t>(slot)] = c.cash_before;
      state.holding(slot, c.area) = {static_cast<std::uint16_t>(c.shares / 1000),
                                     static_cast<std::uint16_t>(c.shares % 1000), 0};
      state.holding(slot, unpaid_area) = {9, 0, 0};
    }
    const SessionReport report = apply_session(state, chance);
    EXPECT_EQ(report.dividends[0].area, c.area);
    EXPECT_EQ(report.dividends[0].cents, c.rate);
    EXPECT_EQ(report.dividends[1].area, unheld_area);
    for (int slot = 0; slot < slot_count; ++slot) {
      EXPECT_EQ(state.cash[static_cast<std::size_t>(slot)], c.cash_after) << "slot " << slot;
    }
  }
}

TEST(PriceMoves, RisesAndDropsWithTheRefusalBelowOneDollar) {
  struct Case {
    MoneyAmount price;
    Movement movement;
    MoneyAmount after;
    bool took_effect;  // apply_drop's result; rises always take effect
  };
  const std::vector<Case> cases = {
      {{0, 10, 80}, rise(50), {0, 11, 30}, true},
      {{0, 9, 99}, rise(250), {0, 12, 49}, true},
      {{0, 10, 0}, rise(25), {0, 10, 25}, true},
      {{0, 12, 10}, drop(250), {0, 9, 60}, true},
      {{0, 10, 0}, drop(25), {0, 9, 75}, true},
      {{0, 1, 10}, drop(25), {0, 0, 85}, true},
      {{0, 1, 0}, drop(25), {0, 0, 75}, true},
      {{0, 0, 85}, drop(25), {0, 0, 85}, false},
      {{0, 2, 10}, drop(200), {0, 2, 10}, false},
      {{0, 3, 10}, drop(250), {0, 0, 60}, true},
      {{0, 12, 0}, drop(200), {0, 10, 0}, true},
      {{0, 999, 90}, rise(250), {0, 1002, 40}, true},  // past $999.99 the dollars run on
      {{0, 65533, 0}, rise(250), {0, 65535, 50}, true},
      {{0, 65534, 99}, rise(250), {0, 65535, 99}, true},  // the largest price the form holds
      {{0, 65535, 99}, rise(25), {0, 65535, 99}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.price.units << "." << c.price.cents << " by " << signed_cents(c.movement));
    GameState state = market_at({0, 10, 0});
    state.price_of(bonds) = c.price;
    state.movement_of(bonds) = c.movement;
    bool took_effect = true;
    if (is_drop(c.movement)) {
      took_effect = apply_drop(state, bonds);
    } else {
      apply_rise(state, bonds);
    }
    EXPECT_EQ(state.price_of(bonds), c.after);
    EXPECT_EQ(took_effect, c.took_effect);
    EXPECT_EQ(state.movement_of(bonds), c.movement) << "the movement stays pending";
    for (int area = 1; area <= area_count; ++area) {
      if (area == bonds) continue;
      EXPECT_EQ(state.price_of(area), (MoneyAmount{0, 10, 0})) << area;
    }
  }
}

}  // namespace
}  // namespace td
