// The four chance counters and their cycle of 35 states.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "control/game.hpp"

namespace td {
namespace {

using State = std::tuple<int, int, int, int>;

State state_of(const ChanceCounters& c) {
  return {c.chance_five, c.chance_seven_a, c.chance_seven_b, c.chance_headline};
}

TEST(ChanceCounters, FirstStepsFromTheInitialState) {
  ChanceCounters counters;
  const State expected[] = {
      {1, 1, 3, 71}, {2, 1, 3, 72}, {3, 1, 4, 73}, {4, 1, 5, 74}, {0, 2, 5, 75}};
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
    const int p = counters.chance_headline - 70;
    ASSERT_GE(p, 0);
    ASSERT_LE(p, 34);
    EXPECT_EQ(counters.chance_five, p % 5);
    EXPECT_EQ(counters.chance_seven_a, (p / 5 + (p + 4) / 5) % 7);
    EXPECT_EQ(counters.chance_seven_b, (3 + (p + 2) / 5 + (p + 1) / 5) % 7);
    EXPECT_NE(counters.chance_seven_a, counters.chance_seven_b);
    const int difference = (counters.chance_seven_a - counters.chance_seven_b + 7) % 7;
    EXPECT_TRUE(difference >= 3 && difference <= 5);
    seen.insert(state_of(counters));
  }
  EXPECT_EQ(seen.size(), 35u);
  EXPECT_EQ(state_of(counters), state_of(ChanceCounters{}));
}

TEST(ChanceCounters, HeadlineWrapsFrom104To70) {
  ChanceCounters counters;
  while (counters.chance_headline != 104) counters.step();
  counters.step();
  EXPECT_EQ(counters.chance_headline, 70);
}

}  // namespace
}  // namespace td
