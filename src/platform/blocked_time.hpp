// SPDX-License-Identifier: GPL-3.0-or-later
// The time a key test blocks, counted as the empty polls it stands for: one
// for every whole millisecond, as a loop that polled the keyboard once a
// millisecond would have counted them.
#pragma once

#include <chrono>
#include <cstdint>

namespace td {

class BlockedTime {
 public:
  using Clock = std::chrono::steady_clock;

  explicit BlockedTime(Clock::time_point from = Clock::now()) : from_(from) {}

  std::uint64_t polls(Clock::time_point until = Clock::now()) const {
    if (until <= from_) return 0;
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(until - from_).count());
  }

 private:
  Clock::time_point from_;
};

}  // namespace td
