// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard and screen of one measured machine: keys are typed into it
// by the measuring thread, and its key test sleeps until a key is typed or
// the network wakes it, counting the time it slept as polls, as every
// frontend does. It draws nothing; the screen is watched by ShownKeys.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string_view>

#include "core/platform.hpp"

namespace td::measure {

class TypedKeyboard : public Platform {
 public:
  void attach_pages(const VideoPages& /*pages*/) override {}
  void set_video_mode(std::uint8_t /*mode*/) override {}
  void show_page(int /*page*/) override {}
  KeyTest test_for_key() override;
  std::uint8_t read_key_byte() override;
  void ring_bell() override {}
  void wake() override;

  // The bytes, as if typed all at once.
  void type(std::string_view bytes);
  // Every key test from now on throws KeyboardLost: the game here ends.
  void unplug();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::uint8_t> typed_;
  bool woken_ = false;
  bool unplugged_ = false;
};

}  // namespace td::measure
