// SPDX-License-Identifier: GPL-3.0-or-later
// Watches, on top of a machine's layers, the keys its game reads: a key is
// on the screen when the game, having read it and drawn what it does,
// tests for the next key, since every frontend shows the displayed page at
// its key test. Keys are counted from 1 in the order the game reads them,
// which is the same on every machine of a game played together.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/scripted_keys.hpp"

namespace td::measure {

class ShownKeys : public PlatformLayer {
 public:
  using Clock = std::chrono::steady_clock;
  using PlatformLayer::PlatformLayer;

  KeyTest test_for_key() override;
  std::uint8_t read_key_byte() override;

  // When key number `key` (from 1) was on this machine's screen; waits for
  // it until the deadline, and nothing when it did not come by then.
  std::optional<Clock::time_point> shown_at(std::size_t key, Clock::time_point deadline);
  std::size_t keys_shown();

 private:
  std::mutex mutex_;
  std::condition_variable shown_;
  std::vector<Clock::time_point> times_;  // of the keys shown, in order
  std::size_t keys_read_ = 0;
  bool second_byte_ = false;  // of an extended key, which comes as 00h and its code
};

}  // namespace td::measure
