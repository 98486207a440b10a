// SPDX-License-Identifier: GPL-3.0-or-later
#include "typed_keyboard.hpp"

#include "platform/blocked_time.hpp"

namespace td::measure {

KeyTest TypedKeyboard::test_for_key() {
  std::unique_lock lock(mutex_);
  // Unplugging wins over keys still queued, which are then not reported.
  if (unplugged_) throw KeyboardLost("the keyboard was unplugged");
  // A queued key is reported with no polls and leaves woken_ set, so an earlier wake still ends
  // the next wait.
  if (!typed_.empty()) return {0, true};
  const BlockedTime blocked;
  changed_.wait(lock, [this] { return !typed_.empty() || woken_ || unplugged_; });
  if (unplugged_) throw KeyboardLost("the keyboard was unplugged");
  // Wakes that came before this point count as one; the test may then report no key.
  woken_ = false;
  return {blocked.polls(), !typed_.empty()};
}

std::uint8_t TypedKeyboard::read_key_byte() {
  const std::scoped_lock lock(mutex_);
  if (typed_.empty()) return 0;  // counts as no key
  const std::uint8_t byte = typed_.front();
  typed_.pop_front();
  return byte;
}

void TypedKeyboard::wake() {
  const std::scoped_lock lock(mutex_);
  woken_ = true;
  changed_.notify_all();
}

void TypedKeyboard::type(std::string_view bytes) {
  const std::scoped_lock lock(mutex_);
  // One lock covers the whole string, so a key test cannot find only part of it typed.
  typed_.insert(typed_.end(), bytes.begin(), bytes.end());
  changed_.notify_all();
}

void TypedKeyboard::unplug() {
  const std::scoped_lock lock(mutex_);
  unplugged_ = true;
  changed_.notify_all();
}

}  // namespace td::measure
