// SPDX-License-Identifier: GPL-3.0-or-later
// The four chance counters: their cycle of 35 states, a step by any count,
// and the steps that a key wait takes for the polls the platform reports.
#include "control/chance_counters.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <limits>
#include <set>
#include <tuple>
#include <vector>

#include "control/console.hpp"
#include "core/keys.hpp"

namespace td {
namespace {

using State = std::tuple<int, int, int, int>;

State state_of(const ChanceCounters& c) {
  return {c.dividend_row, c.first_dividend_area, c.second_dividend_area, c.headline};
}

ChanceCounters counters_at(int row, int first, int second, int headline) {
  ChanceCounters c;
  c.dividend_row = static_cast<std::uint16_t>(row);
  c.first_dividend_area = static_cast<std::uint16_t>(first);
  c.second_dividend_area = static_cast<std::uint16_t>(second);
  c.headline = static_cast<std::uint16_t>(headline);
  return c;
}

ChanceCounters stepped(ChanceCounters c, std::uint64_t steps) {
  for (std::uint64_t i = 0; i < steps; ++i) c.step();
  return c;
}

TEST(ChanceCounters, FirstStepsFromTheInitialState) {
  ChanceCounters counters;
  EXPECT_EQ(state_of(counters), (State{0, 0, 3, 0}));
  const State expected[] = {{1, 1, 3, 1}, {2, 1, 3, 2}, {3, 1, 4, 3}, {4, 1, 5, 4}, {0, 2, 5, 5}};
  for (const State& state : expected) {
    counters.step();
    EXPECT_EQ(state_of(counters), state);
  }
}

TEST(ChanceCounters, CycleOfThirtyFiveFollowsTheClosedForm) {
  ChanceCounters counters;
  std::set<State> seen;
  for (int poll = 0; poll < 35 * 3; ++poll) {
    counters.step();
    const int p = counters.headline;
    ASSERT_GE(p, 0);
    ASSERT_LE(p, 34);
    EXPECT_EQ(counters.dividend_row, p % 5);
    EXPECT_EQ(counters.first_dividend_area, (p / 5 + (p + 4) / 5) % 7);
    EXPECT_EQ(counters.second_dividend_area, (3 + (p + 2) / 5 + (p + 1) / 5) % 7);
    // The two dividend areas are never the same, and stand 3 to 5 apart.
    EXPECT_NE(counters.first_dividend_area, counters.second_dividend_area);
    const int difference = (counters.first_dividend_area - counters.second_dividend_area + 7) % 7;
    EXPECT_TRUE(difference >= 3 && difference <= 5);
    seen.insert(state_of(counters));
  }
  EXPECT_EQ(seen.size(), 35u);
  EXPECT_EQ(counters, ChanceCounters{});
}

TEST(ChanceCounters, HeadlineWrapsFrom34To0) {
  ChanceCounters counters;
  while (counters.headline != 34) counters.step();
  counters.step();
  EXPECT_EQ(counters.headline, 0);
}

// Every state the four can hold, not only the 35 of the cycle from the
// start: 35 steps bring each back to itself, which is what lets a step by a
// count use the count modulo 35.
TEST(ChanceCounters, ThirtyFiveStepsReturnEveryStateToItself) {
  for (int row = 0; row < 5; ++row) {
    for (int first = 0; first < 7; ++first) {
      for (int second = 0; second < 7; ++second) {
        for (int headline = 0; headline < 35; ++headline) {
          const ChanceCounters start = counters_at(row, first, second, headline);
          ChanceCounters c = start;
          for (int step = 1; step < 35; ++step) {
            c.step();
            ASSERT_NE(c, start) << "back after " << step << " from "
                                << ::testing::PrintToString(state_of(start));
          }
          c.step();
          ASSERT_EQ(c, start) << ::testing::PrintToString(state_of(start));
        }
      }
    }
  }
}

// Starting points: the first state, states of its cycle, and states off it.
const std::vector<ChanceCounters> starts = {
    ChanceCounters{},        counters_at(3, 1, 4, 3),  counters_at(4, 6, 6, 34),
    counters_at(0, 0, 0, 0), counters_at(2, 5, 1, 17), counters_at(1, 3, 3, 29),
};

TEST(ChanceCounters, AdvanceByACountEqualsThatManySingleSteps) {
  constexpr std::uint64_t most = 3000;
  for (const ChanceCounters& start : starts) {
    SCOPED_TRACE(::testing::PrintToString(state_of(start)));
    ChanceCounters single = start;  // stepped one poll at a time
    for (std::uint64_t count = 0; count <= most; ++count) {
      ChanceCounters advanced = start;
      advanced.advance(count);
      ASSERT_EQ(advanced, single) << count << " polls";
      single.step();
    }
  }
}

TEST(ChanceCounters, AdvanceByHugeCountsUsesTheCountModuloTheCycle) {
  constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t counts[] = {
      1'000'000'000'000ull,  // 10^12
      top,                   // 2^64 - 1
      top - 1,
      top - 34,
      1ull << 63,
      35ull * 1'000'000'000'000ull + 1,
  };
  // Whole cycles bring the counters back to where they stood.
  const std::uint64_t whole_cycles[] = {35, 35ull * 1'000'000'000'000ull, top - top % 35};
  for (const ChanceCounters& start : starts) {
    const std::string from = ::testing::PrintToString(state_of(start));
    for (const std::uint64_t count : counts) {
      ChanceCounters advanced = start;
      advanced.advance(count);
      EXPECT_EQ(advanced, stepped(start, count % 35)) << from << " advanced by " << count;
    }
    for (const std::uint64_t count : whole_cycles) {
      ChanceCounters advanced = start;
      advanced.advance(count);
      EXPECT_EQ(advanced, start) << from << " advanced by " << count;
    }
  }
}

// Advancing in pieces lands where one advance by their sum does.
TEST(ChanceCounters, AdvanceInPiecesEqualsOneAdvanceByTheSum) {
  constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::uint64_t first, second;
  };
  const Case cases[] = {{top, 1}, {top, top}, {1'000'000'000'000ull, 34}, {17, 18}, {0, top}};
  for (const Case& c : cases) {
    ChanceCounters pieces;
    pieces.advance(c.first);
    pieces.advance(c.second);
    // The sum, as a count of polls, without wrapping the 64 bits.
    const std::uint64_t sum_mod = (c.first % 35 + c.second % 35) % 35;
    EXPECT_EQ(pieces, stepped(ChanceCounters{}, sum_mod)) << c.first << " + " << c.second;
  }
}

// --- the key wait -----------------------------------------------------------

// A platform whose key tests give the reports of a list, and whose key bytes
// come from another.
class ReportingPlatform : public Platform {
 public:
  std::deque<KeyTest> tests;
  std::deque<std::uint8_t> bytes;
  void attach_pages(const VideoPages& /*pages*/) override {}
  void set_video_mode(std::uint8_t /*mode*/) override {}
  void show_page(int /*page*/) override {}
  KeyTest test_for_key() override {
    if (tests.empty()) throw ScriptEnded{};
    const KeyTest test = tests.front();
    tests.pop_front();
    return test;
  }
  std::uint8_t read_key_byte() override {
    if (bytes.empty()) throw ScriptEnded{};
    const std::uint8_t byte = bytes.front();
    bytes.pop_front();
    return byte;
  }
  void ring_bell() override {}
};

// The counters step once for every empty poll a key test reports and once
// for the poll that finds a key; a key whose byte is 0 counts as none, and
// the wait goes on.
TEST(ConsoleKeyWait, StepsTheCountersOncePerPollReported) {
  constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    const char* name;
    std::vector<KeyTest> tests;
    std::vector<std::uint8_t> bytes;
    std::uint8_t key;
    std::uint64_t polls_mod_35;  // the polls of the whole wait, modulo 35
  };
  const Case cases[] = {
      {"a key at the first poll", {{0, true}}, {'a'}, 'a', 1},
      {"after 40 empty polls", {{40, true}}, {'a'}, 'a', 41 % 35},
      {"over several key tests", {{3, false}, {0, false}, {5, true}}, {'7'}, '7', 9},
      {"an extended key: its second byte", {{2, true}}, {key::extended_prefix, 0x48}, 0x48, 3},
      {"the other prefix", {{0, true}}, {key::alternate_prefix, 0x50}, 0x50, 1},
      {"an extended key of 0 counts as no key",
       {{4, true}, {1, true}},
       {key::extended_prefix, 0, 'b'},
       'b',
       7},
      {"10^12 empty polls",
       {{1'000'000'000'000ull, true}},
       {'a'},
       'a',
       (1'000'000'000'000ull + 1) % 35},
      {"2^64 - 1 empty polls, twice",
       {{top, false}, {top, true}},
       {'a'},
       'a',
       (top % 35 * 2 + 1) % 35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReportingPlatform platform;
    platform.tests.assign(c.tests.begin(), c.tests.end());
    platform.bytes.assign(c.bytes.begin(), c.bytes.end());
    Console console(platform);
    console.counters = counters_at(2, 5, 1, 17);
    const ChanceCounters before = console.counters;
    EXPECT_EQ(console.wait_key(), c.key);
    EXPECT_EQ(console.counters, stepped(before, c.polls_mod_35));
    EXPECT_TRUE(platform.tests.empty());
    EXPECT_TRUE(platform.bytes.empty());
  }
}

}  // namespace
}  // namespace td
