// SPDX-License-Identifier: GPL-3.0-or-later
// The time a watched game is played back by, and the alarm that ends a key
// test of the keyboard when the next recorded key is due, so that the
// watcher's keys are read at once while the recording plays on time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/platform.hpp"

namespace td {

class WatchClock {
 public:
  using Clock = std::chrono::steady_clock;
  using TimePoint = Clock::time_point;
  static constexpr TimePoint never = TimePoint::max();

  virtual ~WatchClock() = default;
  virtual TimePoint now() = 0;
  // A key test of the keyboard that is asleep at `when`, or that starts
  // after it, ends then (as Platform::wake ends it); never: no alarm.
  virtual void wake_keyboard_at(TimePoint when) = 0;
  // Waits until `when`, for a watch that has no keyboard to listen to.
  virtual void sleep_until(TimePoint when) = 0;
};

// The machine's steady clock, with a thread of its own that wakes the
// keyboard when the alarm is due.
class SteadyWatchClock : public WatchClock {
 public:
  explicit SteadyWatchClock(Platform& keyboard);
  ~SteadyWatchClock() override;
  SteadyWatchClock(const SteadyWatchClock&) = delete;
  SteadyWatchClock& operator=(const SteadyWatchClock&) = delete;

  TimePoint now() override { return Clock::now(); }
  void wake_keyboard_at(TimePoint when) override;
  void sleep_until(TimePoint when) override { std::this_thread::sleep_until(when); }

 private:
  void ring_alarms();

  Platform& keyboard_;
  std::mutex mutex_;
  std::condition_variable changed_;
  TimePoint alarm_ = never;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace td
