// SPDX-License-Identifier: GPL-3.0-or-later
// Watching a recorded game: its keys are played to the game with the waits
// they were recorded with, while the watcher's own keys steer the playback
// and never reach the game (but Ctrl-X, which leaves, and every key once
// the watcher has taken over).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "core/keys.hpp"
#include "platform/key_script.hpp"
#include "platform/scripted_keys.hpp"
#include "platform/watch_clock.hpp"

namespace td {

// How fast a recording is played: its waits are divided by the speed.
namespace watch_speed {
constexpr int slowest = 1;
constexpr int fastest = 1000;
// The next speed up and down the steps 1, 2, 5, 10, 20, 50, ..., 1000 from
// any speed, held to slowest and fastest.
int faster(int speed);
int slower(int speed);
}  // namespace watch_speed

// A recorded wait is played for as long as it lasted, one millisecond a
// poll, but at most this long (before the speed divides it).
inline constexpr std::chrono::milliseconds longest_watched_wait{2000};
std::chrono::nanoseconds watched_wait(std::uint64_t polls, int speed);

// The keys that steer a playback.
namespace watch_key {
constexpr std::uint8_t pause = ' ';
constexpr std::uint8_t faster = '+';
constexpr std::uint8_t slower = '-';
constexpr std::uint8_t take_over = 'T';  // either case
}  // namespace watch_key

// What the watcher is shown of the playback.
struct WatchView {
  int speed = 1;
  bool paused = false;
  bool at_end = false;      // every recorded key is played: T plays on, Ctrl-X leaves
  bool taken_over = false;  // the keyboard plays the game now
  friend bool operator==(const WatchView&, const WatchView&) = default;
};

struct WatchHooks {
  // At the first key wait and at every change of the view.
  std::function<void(const WatchView&)> shown;
  // When T is pressed, before the game reads a key from the keyboard.
  std::function<void()> taken_over;
};

// Goes over the keyboard; the keys of the recording are played at the key
// waits of the game, each after its recorded wait. Space pauses and
// resumes, Right plays the waiting key at once, + and - change the speed,
// T hands the game to the keyboard from that very key wait, and Ctrl-X
// leaves. Other keys are dropped. A keyboard that runs out (a headless
// runner's key script) leaves the recording to play on by itself, and
// the run ends where the recording does.
class WatchedKeys : public PlatformLayer {
 public:
  WatchedKeys(Platform& keyboard, KeyScript recording, int speed, std::unique_ptr<WatchClock> clock,
              WatchHooks hooks = {});
  ~WatchedKeys() override;

  KeyTest test_for_key() override;
  std::uint8_t read_key_byte() override;

  const WatchView& view() const { return view_; }
  // The recorded key bytes the game has read.
  std::size_t played() const { return next_; }

 private:
  enum class Step { wait_on, play_key, leave, take_over };

  void start_wait();
  std::chrono::nanoseconds left_to_wait() const;
  WatchClock::TimePoint key_due() const;
  void watch_time_pass(WatchClock::TimePoint now);
  bool keyboard_test_ended_by_key();
  Step steer(const KeyBytes& key);
  void show();
  KeyTest play_key();

  KeyScript recording_;
  std::unique_ptr<WatchClock> clock_;
  WatchHooks hooks_;
  // The recorded key the game waits for, the next_-th.
  KeyScript::const_iterator waiting_key_;
  std::size_t next_ = 0;
  WatchView view_;
  bool shown_once_ = false;
  WatchView last_shown_;
  bool keyboard_gone_ = false;
  bool leaving_ = false;
  // The key wait being played: since when its time was last counted, and
  // how much of its recorded time has been played.
  bool waiting_ = false;
  WatchClock::TimePoint counted_until_{};
  std::chrono::nanoseconds watched_{0};
};

}  // namespace td
