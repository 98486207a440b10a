// SPDX-License-Identifier: GPL-3.0-or-later
// A new game's fresh state: the money, the prices and the first headline
// pending, and the first session that follows from them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "control/chance_counters.hpp"
#include "core/movement.hpp"
#include "market/market_model.hpp"
#include "players/new_game_setup.hpp"

namespace td {
namespace {

// A movement as signed cents, drops negative.
int signed_cents(Movement m) { return is_drop(m) ? -m.cents : m.cents; }

// Every price at price and nothing pending.
GameState market_at(MoneyAmount price) {
  GameState state;
  state.prices.fill(price);
  state.movements.fill(still);
  return state;
}

TEST(NewGameState, EverySlotFiveThousandEveryPriceTenNoPlayersFirstHeadlineMerged) {
  // At several points of the chance cycle: the dividend row (the polls
  // modulo 5) picks the first session's figure, the bull for rows 2 to 4.
  struct Case {
    int polls;
    Animal figure;
  };
  const Case cases[] = {{0, Animal::bear},  {6, Animal::bear},  {12, Animal::bull},
                        {18, Animal::bull}, {24, Animal::bull}, {30, Animal::bear}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.polls);
    ChanceCounters counters;
    counters.advance(static_cast<std::uint64_t>(c.polls));
    const ChanceCounters before = counters;
    const GameState s = new_game_state(counters);

    EXPECT_EQ(s.player_count, 0);
    EXPECT_FALSE(s.computer_plays);
    for (const std::string& name : s.names) EXPECT_EQ(name, "");
    for (int slot = 0; slot < slot_count; ++slot) {
      const auto k = static_cast<std::size_t>(slot);
      EXPECT_EQ(s.cash[k], (MoneyAmount{5, 0, 0})) << "slot " << slot;
      EXPECT_EQ(s.equities[k], MoneyAmount{});
      EXPECT_EQ(s.total[k], MoneyAmount{});
      for (int area = 1; area <= area_count; ++area) {
        EXPECT_EQ(s.holding(slot, area), Holding{});
        EXPECT_EQ(s.holding_values[k][static_cast<std::size_t>(area - 1)], MoneyAmount{});
      }
    }
    for (const MoneyAmount& price : s.prices) EXPECT_EQ(price, (MoneyAmount{0, 10, 0}));
    EXPECT_FALSE(s.winner_slot.has_value());
    EXPECT_EQ(s.session_figure, c.figure);
    // The first headline's effects onto still movements, every drop cut to
    // 25 cents since all prices stand at $10.00: compare with a fresh merge.
    GameState fresh;
    fresh.prices.fill({0, 10, 0});
    merge_headline(fresh, before.headline);
    EXPECT_EQ(s.movements, fresh.movements);
    bool any_movement = false;
    for (const Movement m : s.movements) {
      any_movement = any_movement || m != still;
      if (is_drop(m)) {
        EXPECT_EQ(m.cents, 25);
      }
    }
    EXPECT_TRUE(any_movement) << "headline " << before.headline;
  }
}

TEST(PriceMoves, FirstSessionDropsEveryFallingAreaByExactlyAQuarter) {
  // Whatever the first headline, a new game's falling areas go to $9.75 and
  // its rising areas rise by their full entry.
  ChanceCounters chance;
  for (int poll = 0; poll < 35; ++poll) {
    chance.step();
    SCOPED_TRACE(chance.headline);
    GameState state = new_game_state(chance);
    GameState unfloored = market_at({0, 20, 0});
    merge_headline(unfloored, chance.headline);
    for (int area = 1; area <= area_count; ++area) {
      SCOPED_TRACE(area);
      const int entry = signed_cents(unfloored.movement_of(area));
      if (entry < 0) {
        EXPECT_TRUE(apply_drop(state, area));
        EXPECT_EQ(state.price_of(area), (MoneyAmount{0, 9, 75}));
      } else {
        EXPECT_EQ(state.movement_of(area), unfloored.movement_of(area));
        if (entry > 0) apply_rise(state, area);
        EXPECT_EQ(price_in_cents(state.price_of(area)), 1000u + static_cast<unsigned>(entry));
      }
    }
  }
}

}  // namespace
}  // namespace td
