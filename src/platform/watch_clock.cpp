// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/watch_clock.hpp"

#include "platform/program_thread.hpp"

namespace td {

SteadyWatchClock::SteadyWatchClock(Platform& keyboard) : keyboard_(keyboard) {
  thread_ = start_program_thread([this] { ring_alarms(); });
}

SteadyWatchClock::~SteadyWatchClock() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void SteadyWatchClock::wake_keyboard_at(TimePoint when) {
  {
    std::lock_guard lock(mutex_);
    if (alarm_ == when) return;
    alarm_ = when;
  }
  changed_.notify_all();
}

// Each alarm rings once; the keyboard is woken outside the lock, which a
// key test never holds.
void SteadyWatchClock::ring_alarms() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (stopping_) return;
    if (alarm_ == never) {
      changed_.wait(lock);
      continue;
    }
    const TimePoint due = alarm_;
    if (changed_.wait_until(lock, due, [&] { return stopping_ || alarm_ != due; })) continue;
    alarm_ = never;
    lock.unlock();
    keyboard_.wake();
    lock.lock();
  }
}

}  // namespace td
