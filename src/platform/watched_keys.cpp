// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/watched_keys.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/key_names.hpp"

namespace td {

namespace watch_speed {
namespace {
constexpr std::array steps = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};
static_assert(steps.front() == slowest && steps.back() == fastest);
}  // namespace

int faster(int speed) {
  for (const int step : steps) {
    if (step > speed) return step;
  }
  return fastest;
}

int slower(int speed) {
  for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
    if (*step < speed) return *step;
  }
  return slowest;
}
}  // namespace watch_speed

namespace {

// The recorded time of a wait, cut to the longest watched: one
// millisecond a poll, as a key test counts the time it blocked.
std::chrono::nanoseconds recorded_time(std::uint64_t polls) {
  const std::uint64_t most = static_cast<std::uint64_t>(longest_watched_wait.count());
  return std::chrono::milliseconds(static_cast<std::int64_t>(std::min(polls, most)));
}

}  // namespace

std::chrono::nanoseconds watched_wait(std::uint64_t polls, int speed) {
  return recorded_time(polls) / speed;
}

WatchedKeys::WatchedKeys(Platform& keyboard, KeyScript recording, int speed,
                         std::unique_ptr<WatchClock> clock, WatchHooks hooks)
    : PlatformLayer(keyboard),
      recording_(std::move(recording)),
      clock_(std::move(clock)),
      hooks_(std::move(hooks)),
      waiting_key_(recording_.begin()) {
  view_.speed = std::clamp(speed, watch_speed::slowest, watch_speed::fastest);
}

WatchedKeys::~WatchedKeys() = default;

// Each test of the keyboard is ended by the alarm when the recorded key is
// due; every key wait looks at the keyboard at least once, so that the
// watcher's keys count from the wait they were pressed at.
KeyTest WatchedKeys::test_for_key() {
  if (view_.taken_over) return inner_.test_for_key();
  if (leaving_) return {0, true};
  if (!waiting_) start_wait();
  for (;;) {
    view_.at_end = next_ >= recording_.size();
    if (keyboard_gone_) {
      if (view_.at_end) throw ScriptEnded{};
      view_.paused = false;  // nobody is left to resume it
    }
    show();
    if (keyboard_gone_) {
      clock_->sleep_until(key_due());
      return play_key();
    }
    if (keyboard_test_ended_by_key()) {
      switch (steer(read_whole_key(inner_))) {
        case Step::play_key:
          return play_key();
        case Step::leave:
          leaving_ = true;
          return {0, true};
        case Step::take_over:
          return {0, false};
        case Step::wait_on:
          break;
      }
    }
    if (clock_->now() >= key_due()) return play_key();
  }
}

std::uint8_t WatchedKeys::read_key_byte() {
  if (view_.taken_over) return inner_.read_key_byte();
  if (leaving_) {
    leaving_ = false;
    return key::ctrl_x;
  }
  if (next_ >= recording_.size()) return 0;  // no key: the game tests again
  ++next_;
  return (waiting_key_++)->byte;
}

void WatchedKeys::start_wait() {
  waiting_ = true;
  watched_ = std::chrono::nanoseconds(0);
  counted_until_ = clock_->now();
}

// In real time, at the speed now.
std::chrono::nanoseconds WatchedKeys::left_to_wait() const {
  const std::chrono::nanoseconds left = recorded_time(waiting_key_->polls) - watched_;
  return (left + std::chrono::nanoseconds(view_.speed - 1)) / view_.speed;
}

WatchClock::TimePoint WatchedKeys::key_due() const {
  if (view_.paused || view_.at_end) return WatchClock::never;
  return counted_until_ + left_to_wait();
}

// The recorded time played since it was last counted, at the speed of
// that while; none while paused.
void WatchedKeys::watch_time_pass(WatchClock::TimePoint now) {
  if (now <= counted_until_) return;
  if (!view_.paused && !view_.at_end) {
    const auto passed = now - counted_until_;
    if (passed >= left_to_wait()) {
      watched_ = recorded_time(waiting_key_->polls);
    } else {
      watched_ += passed * view_.speed;
    }
  }
  counted_until_ = now;
}

// Tests the keyboard until the key is due; a keyboard that has run out is
// noted as gone.
bool WatchedKeys::keyboard_test_ended_by_key() {
  clock_->wake_keyboard_at(key_due());
  KeyTest test;
  try {
    test = inner_.test_for_key();
  } catch (const ScriptEnded&) {
    keyboard_gone_ = true;
  }
  clock_->wake_keyboard_at(WatchClock::never);
  watch_time_pass(clock_->now());
  return test.key_waiting;
}

WatchedKeys::Step WatchedKeys::steer(const KeyBytes& key) {
  if (key.second) {
    const bool right = *key.second == scan::right;
    return right && !view_.at_end ? Step::play_key : Step::wait_on;
  }
  switch (key.first) {
    case key::ctrl_x:
      return Step::leave;
    case watch_key::pause:
      if (!view_.at_end) view_.paused = !view_.paused;
      return Step::wait_on;
    case watch_key::faster:
      view_.speed = watch_speed::faster(view_.speed);
      return Step::wait_on;
    case watch_key::slower:
      view_.speed = watch_speed::slower(view_.speed);
      return Step::wait_on;
    default:
      break;
  }
  if (key.first != watch_key::take_over && key.first != (watch_key::take_over | 0x20)) {
    return Step::wait_on;
  }
  view_.taken_over = true;
  view_.paused = false;
  waiting_ = false;
  if (hooks_.taken_over) hooks_.taken_over();
  show();
  return Step::take_over;
}

void WatchedKeys::show() {
  if (shown_once_ && view_ == last_shown_) return;
  shown_once_ = true;
  last_shown_ = view_;
  if (hooks_.shown) hooks_.shown(view_);
}

KeyTest WatchedKeys::play_key() {
  waiting_ = false;
  return {waiting_key_->polls, true};
}

}  // namespace td
