// SPDX-License-Identifier: GPL-3.0-or-later
// Waiting in a test for what another thread or process does: the condition
// looked at again and again, a little apart, until it holds or the deadline
// has passed, so that a test that goes wrong fails instead of hanging and a
// test that goes right never waits on the clock.
#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

namespace td::testing {

// Whether the condition came true within the deadline (from now). It is
// looked at once more when the deadline has passed, and at most once a
// pause before that, so the looks are bounded in number as well as time.
template <typename Condition>
bool wait_until(Condition&& condition, std::chrono::steady_clock::duration deadline,
                std::chrono::steady_clock::duration pause = std::chrono::milliseconds(10)) {
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + deadline;
  const auto most_looks = deadline / std::max(pause, Clock::duration(1)) + 2;
  for (auto looks = most_looks; looks > 0; --looks) {
    if (condition()) return true;
    const auto now = Clock::now();
    if (now >= until) return false;
    std::this_thread::sleep_for(std::min(pause, until - now));
  }
  return false;
}

}  // namespace td::testing
