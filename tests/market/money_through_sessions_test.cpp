// SPDX-License-Identifier: GPL-3.0-or-later
// Money through the market: a long random run of trades, dividends and
// price movements against a plain-integer model of the same game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>

#include "control/chance_counters.hpp"
#include "market/market_model.hpp"
#include "market/market_session.hpp"
#include "support/round_harness.hpp"
#include "trading/money.hpp"

namespace td {
namespace {

using testing::fresh_game_state;

// Splits a share count into the thousands and units the game stores: 1,500 becomes {1, 500}. The
// trades below ask for 9,999 shares at most, so the narrowing to 16 bits loses nothing.
Quantity quantity_of(std::uint32_t count) {
  return {static_cast<std::uint16_t>(count / 1000), static_cast<std::uint16_t>(count % 1000)};
}

// The long long factor widens the sum before it can overflow an int. {5, 0, 0} gives 500,000
// cents, the cash each slot starts with.
std::int64_t cents_of(const MoneyAmount& a) {
  return (a.thousands * 1000ll + a.units) * 100 + a.cents;
}
std::int64_t count_of(const Holding& h) { return h.thousands * 1000ll + h.units; }

// cents_of gives {0, 1000, 0} and {1, 0, 0} the same value, so a missed carry shows up only
// through this check.
bool normalised(const MoneyAmount& a) { return a.units < 1000 && a.cents < 100; }

// Each step makes one random move in both the game state and the integer arrays, then compares the
// two. A break inside the switch skips only the move; the comparisons still run.
TEST(MoneyProperty, RandomTradesDividendsAndPriceMovesMatchPlainIntegers) {
  GameState state = fresh_game_state();
  ChanceCounters counters;
  // The fixed seed makes a failing step repeatable, though the distribution's mapping may differ
  // between standard libraries.
  std::mt19937 random(20240611u);
  const auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  std::int64_t cash[slot_count];
  std::int64_t held[slot_count][area_count] = {};
  std::int64_t price[area_count];
  for (auto& c : cash) c = 500000;
  for (auto& p : price) p = 1000;
  constexpr int magnitudes[] = {25, 50, 100, 200, 250};
  constexpr std::int64_t max_held = 30000;
  constexpr std::int64_t max_cash = 1'000'000'000;  // $10,000,000.00
  // How often the rarer events came up, so that the run is known to reach them.
  int sessions = 0;
  int refused_drops = 0;

  for (int step = 0; step < 40000; ++step) {
    const int slot = pick(0, slot_count - 1);
    const int area = pick(1, area_count);
    const auto s = static_cast<std::size_t>(slot);
    // Areas count from 1 in the game's calls and from 0 in the arrays.
    const auto a = static_cast<std::size_t>(area - 1);
    switch (pick(0, 3)) {
      case 0: {  // buy what the cash allows, up to four digits
        // Division rounds down, so the cost never exceeds the cash: 500,000 cents at 1,000 a share
        // allows 500 shares. The result is zero when one share is too dear or the holding is
        // already at max_held.
        const std::int64_t most =
            std::min<std::int64_t>({9999, cash[s] / price[a], max_held - held[s][a]});
        if (most <= 0) break;
        const auto count = static_cast<std::uint32_t>(pick(1, static_cast<int>(most)));
        const MoneyAmount cost = cost_of(quantity_of(count), state.price_of(area));
        ASSERT_EQ(cents_of(cost), count * price[a]);
        buy_shares(state, slot, area, quantity_of(count), cost);
        cash[s] -= count * price[a];
        held[s][a] += count;
        break;
      }
      case 1: {  // sell part of a holding
        const std::int64_t most = std::min<std::int64_t>(9999, held[s][a]);
        // pick needs low <= high, so an empty holding must leave before pick(1, 0).
        if (most == 0) break;
        const auto count = static_cast<std::uint32_t>(pick(1, static_cast<int>(most)));
        const MoneyAmount proceeds = cost_of(quantity_of(count), state.price_of(area));
        sell_shares(state, slot, area, quantity_of(count), proceeds);
        cash[s] += count * price[a];
        held[s][a] -= count;
        break;
      }
      case 2: {  // a session's dividends at the row the chance counters stand on
        // The counters move on even if the session is then skipped, so later sessions start from
        // another place in the cycle.
        counters.advance(static_cast<std::uint64_t>(pick(0, 34)));
        const int paying[] = {counters.first_dividend_area + 1, counters.second_dividend_area + 1};
        // Both dividends are added up for every slot before anything is changed. One slot that
        // would reach max_cash cancels the session for all of them, which keeps model and state in
        // step.
        bool within_play = true;  // the form's limit is tested on its own
        for (std::size_t t = 0; t < slot_count; ++t) {
          std::int64_t paid = cash[t];
          for (const int p : paying) {
            paid += held[t][p - 1] * dividend_rate(counters.dividend_row, p);
          }
          within_play = within_play && paid < max_cash;
        }
        if (!within_play) break;
        // No movement pending, so the session moves no price.
        state.movements.fill(still);
        const SessionReport report = apply_session(state, counters);
        // The session has merged the next headline into the movements. They are cleared again
        // because the model follows only moves set in the price case below.
        state.movements.fill(still);
        for (std::size_t k = 0; k < 2; ++k) {
          const int p = paying[k];
          const std::uint16_t rate = dividend_rate(counters.dividend_row, p);
          ASSERT_EQ(report.dividends[k].area, p);
          ASSERT_EQ(report.dividends[k].cents, rate);
          for (std::size_t t = 0; t < slot_count; ++t) cash[t] += held[t][p - 1] * rate;
        }
        ASSERT_TRUE(report.gainers.empty());
        ASSERT_TRUE(report.losers.empty());
        ++sessions;
        break;
      }
      default: {  // a price movement, up or down
        const int magnitude = magnitudes[pick(0, 4)];
        if (pick(0, 1) == 0) {
          state.movement_of(area) = rise(magnitude);
          apply_rise(state, area);
          price[a] += magnitude;
        } else {
          state.movement_of(area) = drop(magnitude);
          // A drop is refused by whole dollars, not by what would be left. At 110 cents a drop of
          // 25 compares 0 with 1 and leaves 85; at 85 it compares 0 with 0 and is refused. At 210
          // a drop of 200 is refused too, though 10 cents would remain.
          const bool refused = magnitude / 100 >= price[a] / 100;
          ASSERT_EQ(apply_drop(state, area), !refused);
          if (refused) {
            ++refused_drops;
          } else {
            price[a] -= magnitude;
          }
        }
      }
    }
    // All slots and areas are compared, not just the pair picked, so a write to the wrong slot
    // fails at the step that made it.
    for (std::size_t t = 0; t < slot_count; ++t) {
      ASSERT_TRUE(normalised(state.cash[t])) << "step " << step;
      ASSERT_EQ(cents_of(state.cash[t]), cash[t]) << "step " << step << " slot " << t;
      for (std::size_t b = 0; b < area_count; ++b) {
        ASSERT_LT(state.holdings[t][b].units, 1000);
        ASSERT_EQ(count_of(state.holdings[t][b]), held[t][b]);
      }
    }
    // normalised does not fit prices: their thousands stay 0 and the dollars run past 999 in
    // units. A price of at least 1 also keeps the division in the buy case valid.
    for (std::size_t b = 0; b < area_count; ++b) {
      const MoneyAmount& p = state.prices[b];
      ASSERT_EQ(p.thousands, 0);
      ASSERT_LT(p.cents, 100);
      ASSERT_GE(price[b], 1);
      ASSERT_EQ(p.units * 100ll + p.cents, price[b]);
    }
    // Totals are derived from cash, holdings and prices, so they are recomputed before being read.
    // The model works them out afresh from its own arrays.
    if (step % 16 == 0) {
      compute_totals(state);
      for (std::size_t t = 0; t < slot_count; ++t) {
        std::int64_t equities = 0;
        for (std::size_t b = 0; b < area_count; ++b) {
          const std::int64_t value = held[t][b] * price[b];
          ASSERT_TRUE(normalised(state.holding_values[t][b]));
          ASSERT_EQ(cents_of(state.holding_values[t][b]), value);
          equities += value;
        }
        ASSERT_TRUE(normalised(state.equities[t]));
        ASSERT_EQ(cents_of(state.equities[t]), equities);
        ASSERT_TRUE(normalised(state.total[t]));
        ASSERT_EQ(cents_of(state.total[t]), equities + cash[t]);
      }
    }
  }
  // About a quarter of the steps draw a session, but skipped ones are not counted. These bounds
  // fail if the cash limit or the price path keeps the run away from either event.
  EXPECT_GT(sessions, 250);
  EXPECT_GT(refused_drops, 40);
}

}  // namespace
}  // namespace td
