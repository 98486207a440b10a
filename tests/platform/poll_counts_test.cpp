// SPDX-License-Identifier: GPL-3.0-or-later
// How waits become poll counts: the time a key test blocks, and the key
// recorder's sum of the counts that frontends report before each key.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "platform/blocked_time.hpp"
#include "platform/scripted_keys.hpp"
#include "support/run_game.hpp"

namespace td::testing {
namespace {

using namespace std::chrono_literals;
// The largest sum a recording can hold, 18446744073709551615, where adding must stop instead of
// wrapping round to a small count.
constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();

TEST(BlockedTime, CountsOnePollForEveryWholeMillisecond) {
  struct Case {
    std::chrono::nanoseconds blocked;
    std::uint64_t polls;
  };
  // A fixed start instead of the present time: the end is handed to polls() as well, so no real
  // time enters the result.
  const BlockedTime::Clock::time_point from{};
  const BlockedTime blocked(from);
  // Parts of a millisecond are dropped, not rounded: 2'999'999 ns gives 2. An end before the start
  // gives 0, where an unsigned count could otherwise turn into a huge one.
  for (const Case& c : {Case{0ns, 0}, Case{999'999ns, 0}, Case{1ms, 1}, Case{2'999'999ns, 2},
                        Case{3s, 3000}, Case{24h, 86'400'000}, Case{-5ms, 0}}) {
    EXPECT_EQ(blocked.polls(from + c.blocked), c.polls) << c.blocked.count() << " ns";
  }
}

// A frontend that answers each key test from a list, and has one key.
class CountingFrontend : public Platform {
 public:
  // Each key test and each byte read takes the front entry of its list, so a test may make no more
  // calls than it gave entries.
  CountingFrontend(std::vector<KeyTest> tests, std::vector<std::uint8_t> bytes)
      : tests_(tests.begin(), tests.end()), bytes_(bytes.begin(), bytes.end()) {}
  void attach_pages(const VideoPages& /*pages*/) override {}
  void set_video_mode(std::uint8_t /*mode*/) override {}
  void show_page(int /*page*/) override {}
  KeyTest test_for_key() override {
    const KeyTest test = tests_.front();
    tests_.pop_front();
    return test;
  }
  std::uint8_t read_key_byte() override {
    const std::uint8_t byte = bytes_.front();
    bytes_.pop_front();
    return byte;
  }
  void ring_bell() override {}

 private:
  std::deque<KeyTest> tests_;
  std::deque<std::uint8_t> bytes_;
};

// The recording as the lines a file would get.
struct RecordedLines : KeySink {
  std::string text;
  // The newline ends each token, so the expected texts show how many tokens came as well as what
  // they say.
  void record(std::string_view token) override {
    text += token;
    text += '\n';
  }
};

struct RecordingCase {
  const char* what;
  std::vector<KeyTest> tests;       // the frontend's answers before the key
  std::vector<std::uint8_t> bytes;  // the key's bytes
  const char* recorded;
};

TEST(KeyRecorder, WritesTheSumOfTheCountsBeforeEachKeyAndStopsAtTheLargest) {
  // The empty polls of the tests without a key count too: 3 + 40 + 7 gives 50. Past the largest
  // count the sum stays there, while most - 1 and then 1 reach it exactly.
  const RecordingCase cases[] = {
      {"a key already waiting", {{0, true}}, {'x'}, "0:x\n"},
      {"one long wait", {{2500, true}}, {'x'}, "2500:x\n"},
      {"a wait woken by other events", {{3, false}, {40, false}, {7, true}}, {'x'}, "50:x\n"},
      {"an extended key", {{12, true}}, {0x00, 0x48}, "12:Up\n"},
      {"the largest count", {{most, true}}, {'x'}, "18446744073709551615:x\n"},
      {"counts that add up past the largest",
       {{most, false}, {most, false}, {5, true}},
       {'x'},
       "18446744073709551615:x\n"},
      {"just up to the largest", {{most - 1, false}, {1, true}}, {'x'}, "18446744073709551615:x\n"},
  };
  for (const RecordingCase& c : cases) {
    CountingFrontend frontend(c.tests, c.bytes);
    RecordedLines recorded;
    KeyRecorder recorder(frontend);
    recorder.add_sink(recorded);
    // All the key tests come first and then the key's bytes, the order in which the recorder meets
    // them. The extended key takes two reads and must still give one line, "12:Up".
    for (std::size_t i = 0; i < c.tests.size(); ++i) recorder.test_for_key();
    for (std::size_t i = 0; i < c.bytes.size(); ++i) recorder.read_key_byte();
    EXPECT_EQ(recorded.text, c.recorded) << c.what;
  }
}

// The first key leaves the sum at its largest. If it were not cleared, the second key would be
// written with that count too, and not with 4 + 5 = 9.
TEST(KeyRecorder, StartsAfreshAfterEveryKey) {
  CountingFrontend frontend({{most, true}, {4, false}, {5, true}}, {'a', 'b'});
  RecordedLines recorded;
  KeyRecorder recorder(frontend);
  recorder.add_sink(recorded);
  recorder.test_for_key();
  recorder.read_key_byte();
  recorder.test_for_key();
  recorder.test_for_key();
  recorder.read_key_byte();
  EXPECT_EQ(recorded.text, "18446744073709551615:a\n9:b\n");
}

TEST(KeyRecorder, GivesEveryKeyToEverySink) {
  CountingFrontend frontend({{3, true}}, {'z'});
  RecordedLines first;
  RecordedLines second;
  KeyRecorder recorder(frontend);
  recorder.add_sink(first);
  recorder.add_sink(second);
  recorder.test_for_key();
  recorder.read_key_byte();
  EXPECT_EQ(first.text, "3:z\n");
  EXPECT_EQ(second.text, "3:z\n");
}

}  // namespace
}  // namespace td::testing
