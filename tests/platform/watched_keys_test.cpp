// SPDX-License-Identifier: GPL-3.0-or-later
// Watching a recorded game on a clock of the test's own: the recorded keys
// reach the game with their polls after their recorded waits, and the
// watcher's keys pause, step, speed up and slow down the playback, take
// the game over or leave, without the game seeing them.
#include "platform/watched_keys.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/keys.hpp"
#include "platform/key_script.hpp"

namespace td {
namespace {

using std::chrono::milliseconds;

// The test's time, which passes only when the keyboard or the watch would
// wait for it.
struct FakeTime {
  WatchClock::TimePoint now{};
  WatchClock::TimePoint alarm = WatchClock::never;
  long long milliseconds_now() const {
    return std::chrono::duration_cast<milliseconds>(now.time_since_epoch()).count();
  }
};

class FakeClock : public WatchClock {
 public:
  explicit FakeClock(FakeTime& time) : time_(time) {}
  TimePoint now() override { return time_.now; }
  void wake_keyboard_at(TimePoint when) override { time_.alarm = when; }
  void sleep_until(TimePoint when) override { time_.now = std::max(time_.now, when); }

 private:
  FakeTime& time_;
};

// The watcher's keys, each pressed the polls of its script (as
// milliseconds) after the one before; a key test sleeps until the next
// key or the alarm, and a keyboard with no key left and no alarm has run
// out, as a headless runner's script does.
std::deque<KeyEvent> queue_of(const KeyScript& script) { return {script.begin(), script.end()}; }

class FakeKeyboard : public Platform {
 public:
  FakeKeyboard(FakeTime& time, const std::string& presses)
      : time_(time), presses_(queue_of(parse_key_script(presses, "presses"))) {
    if (!presses_.empty()) pressed_at_ = time_.now + milliseconds(presses_.front().polls);
  }
  void attach_pages(const VideoPages& /*pages*/) override {}
  void set_video_mode(std::uint8_t /*mode*/) override {}
  void show_page(int /*page*/) override {}
  void ring_bell() override {}

  KeyTest test_for_key() override {
    ++tests;
    const auto from = time_.now;
    if (!presses_.empty() && pressed_at_ <= time_.now) return {0, true};
    if (presses_.empty() && time_.alarm == WatchClock::never) throw ScriptEnded{};
    const bool key_first = !presses_.empty() && pressed_at_ < time_.alarm;
    time_.now = std::max(time_.now, key_first ? pressed_at_ : time_.alarm);
    const auto slept = std::chrono::duration_cast<milliseconds>(time_.now - from).count();
    return {static_cast<std::uint64_t>(slept), key_first};
  }
  std::uint8_t read_key_byte() override {
    const std::uint8_t byte = presses_.front().byte;
    presses_.pop_front();
    if (!presses_.empty()) pressed_at_ = time_.now + milliseconds(presses_.front().polls);
    return byte;
  }

  int tests = 0;

 private:
  FakeTime& time_;
  std::deque<KeyEvent> presses_;
  WatchClock::TimePoint pressed_at_{};
};

// What the game read, as "POLLS:KEY@MS" at the time it read each, until
// the keys ran out ("end") or Ctrl-X left ("left").
std::string played_by_the_game(Platform& keys, const FakeTime& time) {
  std::string played;
  for (int key_count = 0; key_count < 50; ++key_count) {
    std::uint64_t polls = 0;
    try {
      KeyTest test;
      for (int tries = 0; !test.key_waiting; ++tries) {
        if (tries == 1000) return played + "(the key never came)";
        test = keys.test_for_key();
        polls += test.empty_polls;
      }
    } catch (const ScriptEnded&) {
      return played + "end";
    }
    const KeyBytes key = read_whole_key(keys);
    played += format_key_event(polls, key.first, key.second.value_or(0)) + "@" +
              std::to_string(time.milliseconds_now()) + " ";
    if (key.first == key::ctrl_x) return played + "left";
  }
  return played + "(more than fifty keys)";
}

struct WatchCase {
  const char* what;
  const char* recording;
  int speed;
  const char* presses;  // the watcher's keys
  const char* played;   // what the game reads, and when
};

const WatchCase watch_cases[] = {
    {"the waits as recorded, one millisecond a poll, a long one cut to two seconds",
     "100:a 3000:b 0:c", 1, "", "100:a@100 3000:b@2100 0:c@2100 end"},
    {"the speed divides every wait", "100:a 3000:b 40:c", 10, "",
     "100:a@10 3000:b@210 40:c@214 end"},
    {"an extended key is one key", "30:Right 0:Down", 1, "", "30:Right@30 0:Down@30 end"},
    {"Space pauses and resumes", "100:a 100:b", 1, "50:Space 1000:Space",
     "100:a@1100 100:b@1200 end"},
    {"Right plays the waiting key at once, with its recorded polls", "900:a 900:b", 1, "20:Right",
     "900:a@20 900:b@920 end"},
    {"Right steps a paused playback a key at a time", "900:a 900:b 900:c", 1,
     "10:Space 10:Right 10:Right 10:Space", "900:a@20 900:b@30 900:c@940 end"},
    {"+ doubles the speed for what is left of the wait", "100:a 100:b", 1, "50:+",
     "100:a@75 100:b@125 end"},
    {"- slows the speed down the steps", "100:a 100:b", 10, "5:-", "100:a@15 100:b@35 end"},
    {"the speed stays within its steps", "1000:a", 1, "0:- 0:- 100:+ 0:+ 0:+", "1000:a@190 end"},
    {"other keys are dropped", "100:a", 1, "10:q 10:Enter 10:Esc 10:Left", "100:a@100 end"},
    {"Ctrl-X leaves at once", "100:a 100:b", 1, "150:Ctrl-X", "100:a@100 0:Ctrl-X@150 left"},
    {"T takes over: from that key wait the game reads the keyboard", "100:a 100:b 100:c", 1,
     "150:T 30:x 20:y", "100:a@100 30:x@180 20:y@200 end"},
    {"t takes over too", "100:a 100:b", 1, "150:t 30:x", "100:a@100 30:x@180 end"},
    {"at the end of the recording the game waits for T", "100:a", 1, "500:Space 500:T 10:x",
     "100:a@100 10:x@1010 end"},
    {"at the end Ctrl-X leaves", "100:a", 1, "500:Right 500:Ctrl-X",
     "100:a@100 0:Ctrl-X@1000 left"},
    {"a keyboard that runs out while paused lets the recording play on", "100:a 100:b", 1,
     "50:Space", "100:a@100 100:b@200 end"},
    {"an empty recording waits for the watcher", "", 1, "40:T 10:x", "10:x@50 end"},
};

TEST(WatchedKeys, PlaysTheRecordingAsTheWatcherSteersIt) {
  for (const WatchCase& c : watch_cases) {
    SCOPED_TRACE(c.what);
    FakeTime time;
    FakeKeyboard keyboard(time, c.presses);
    int taken_over = 0;
    WatchedKeys watched(keyboard, parse_key_script(c.recording, "recording"), c.speed,
                        std::make_unique<FakeClock>(time), {nullptr, [&] { ++taken_over; }});
    EXPECT_EQ(played_by_the_game(watched, time), c.played);
    const bool takes_over = std::string(c.played).find(":x@") != std::string::npos;
    EXPECT_EQ(taken_over, takes_over ? 1 : 0);
    EXPECT_EQ(watched.view().taken_over, takes_over);
  }
}

TEST(WatchedKeys, ShowsTheWatcherEveryChangeOfThePlayback) {
  FakeTime time;
  FakeKeyboard keyboard(time, "10:+ 10:Space 10:Space 200:T");
  std::vector<WatchView> shown;
  WatchedKeys watched(keyboard, parse_key_script("100:a", "recording"), 2,
                      std::make_unique<FakeClock>(time),
                      {[&](const WatchView& view) { shown.push_back(view); }, nullptr});
  EXPECT_EQ(played_by_the_game(watched, time), "100:a@36 end");
  const std::vector<WatchView> expected = {
      {2, false, false, false}, {5, false, false, false}, {5, true, false, false},
      {5, false, false, false}, {5, false, true, false},  {5, false, true, true},
  };
  EXPECT_EQ(shown, expected);
}

TEST(WatchedKeys, AKeyWaitLooksAtTheKeyboardEvenWhenItsKeyIsDueAtOnce) {
  // Without waits in the recording a watcher can still leave.
  FakeTime time;
  FakeKeyboard keyboard(time, "0:Right 0:Ctrl-X");
  WatchedKeys watched(keyboard, parse_key_script("a b c d", "recording"), 1,
                      std::make_unique<FakeClock>(time));
  EXPECT_EQ(played_by_the_game(watched, time), "0:a@0 0:Ctrl-X@0 left");
  EXPECT_EQ(watched.played(), 1u);
}

TEST(WatchSpeed, StepsUpAndDownFromAnySpeed) {
  const struct {
    int speed, faster, slower;
  } steps[] = {{1, 2, 1}, {2, 5, 1}, {3, 5, 2}, {5, 10, 2}, {999, 1000, 500}, {1000, 1000, 500}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.speed);
    EXPECT_EQ(watch_speed::faster(step.speed), step.faster);
    EXPECT_EQ(watch_speed::slower(step.speed), step.slower);
  }
  EXPECT_EQ(watched_wait(100, 4), milliseconds(25));
  EXPECT_EQ(watched_wait(5000, 1), longest_watched_wait);
  EXPECT_EQ(watched_wait(5000, 1000), milliseconds(2));
}

}  // namespace
}  // namespace td
