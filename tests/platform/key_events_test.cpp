// SPDX-License-Identifier: GPL-3.0-or-later
// The key events of a script in little memory: every poll count comes back
// as it went in, across the blocks they are kept in, and a key typed within
// 35 minutes of the one before takes at most four bytes.
#include "platform/key_events.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace td {
namespace {

// The poll counts around each length of their varint, and the largest.
const std::vector<std::uint64_t> poll_counts = {0,
                                                1,
                                                127,
                                                128,
                                                16383,
                                                16384,
                                                (1u << 21) - 1,
                                                1u << 21,
                                                1u << 28,
                                                1ull << 35,
                                                1ull << 63,
                                                std::numeric_limits<std::uint64_t>::max()};

// Events enough for several blocks, with every byte and every poll count.
std::vector<KeyEvent> many_events() {
  std::vector<KeyEvent> events;
  for (std::size_t i = 0; i < 100000; ++i) {
    events.push_back({poll_counts[i % poll_counts.size()], static_cast<std::uint8_t>(i * 7)});
  }
  return events;
}

KeyScript script_of(const std::vector<KeyEvent>& events) {
  KeyScript script;
  for (const KeyEvent& event : events) script.push_back(event);
  return script;
}

std::vector<KeyEvent> events_of(const KeyScript& script) { return {script.begin(), script.end()}; }

TEST(KeyEvents, ComeBackAsTheyWentIn) {
  const std::vector<KeyEvent> events = many_events();
  const KeyScript script = script_of(events);
  EXPECT_EQ(script.size(), events.size());
  EXPECT_EQ(events_of(script), events);
  EXPECT_EQ(script.front(), events.front());
  const KeyScript copy = script;
  EXPECT_EQ(copy, script);
  EXPECT_EQ(events_of(copy), events);
}

TEST(KeyEvents, AreCutAndJoinedAtAnyEvent) {
  const std::vector<KeyEvent> events = many_events();
  const KeyScript whole = script_of(events);
  for (const std::size_t kept : {std::size_t{0}, std::size_t{1}, std::size_t{5000},
                                 std::size_t{23456}, events.size() - 1, events.size()}) {
    SCOPED_TRACE(kept);
    const std::vector<KeyEvent> want(events.begin(), events.begin() + static_cast<long>(kept));
    KeyScript cut = whole;
    cut.resize(kept);
    EXPECT_EQ(events_of(cut), want);
    EXPECT_EQ(events_of(whole.first(kept)), want);
    // What is cut off can be added again, after more events.
    cut.push_back({9, 'x'});
    KeyScript rest;
    for (std::size_t i = kept; i < events.size(); ++i) rest.push_back(events[i]);
    cut.append(rest);
    std::vector<KeyEvent> joined = want;
    joined.push_back({9, 'x'});
    joined.insert(joined.end(), events.begin() + static_cast<long>(kept), events.end());
    EXPECT_EQ(events_of(cut), joined);
  }
  KeyScript longer = whole;
  longer.resize(events.size() + 10);
  EXPECT_EQ(longer, whole) << "a script never grows by resize";
}

TEST(KeyEvents, TypedWithin35MinutesTakeAtMostFourBytes) {
  struct Case {
    std::uint64_t polls;
    std::size_t bytes_per_event;
  };
  for (const Case& c : {Case{0, 2}, Case{127, 2}, Case{128, 3}, Case{16383, 3}, Case{16384, 4},
                        Case{(1u << 21) - 1, 4}}) {
    SCOPED_TRACE(c.polls);
    KeyScript script;
    constexpr std::size_t count = 1000000;
    for (std::size_t i = 0; i < count; ++i) script.push_back({c.polls, 'a'});
    // Past the events themselves, at most one block that is not full and
    // the list of blocks.
    EXPECT_LE(script.bytes_held(), count * c.bytes_per_event + (std::size_t{1} << 17));
  }
}

TEST(KeyEvents, OfAFewKeysTakeAFewBytes) {
  const KeyScript one{{3, 'a'}};
  EXPECT_LE(one.bytes_held(), 256u);
  const KeyScript none;
  EXPECT_EQ(none.bytes_held(), 0u);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.begin(), none.end());
}

}  // namespace
}  // namespace td
