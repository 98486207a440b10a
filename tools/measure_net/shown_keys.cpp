// SPDX-License-Identifier: GPL-3.0-or-later
#include "shown_keys.hpp"

namespace td::measure {

KeyTest ShownKeys::test_for_key() {
  {
    // The lock ends before the inner key test, which may sleep; held through it, shown_at could
    // not return.
    const std::scoped_lock lock(mutex_);
    // With 3 keys shown and 5 read, keys 4 and 5 both get this moment.
    if (times_.size() < keys_read_) {
      times_.resize(keys_read_, Clock::now());
      shown_.notify_all();
    }
  }
  return inner_.test_for_key();
}

std::uint8_t ShownKeys::read_key_byte() {
  const std::uint8_t byte = inner_.read_key_byte();
  const std::scoped_lock lock(mutex_);
  // The bytes 00h 3Bh count as one key, at the second byte.
  if (!second_byte_ && byte == 0) {
    second_byte_ = true;
  } else {
    second_byte_ = false;
    ++keys_read_;
  }
  return byte;
}

std::optional<ShownKeys::Clock::time_point> ShownKeys::shown_at(std::size_t key,
                                                                Clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  // A key already shown is found even after the deadline.
  if (!shown_.wait_until(lock, deadline, [&] { return times_.size() >= key; })) return {};
  return times_[key - 1];
}

std::size_t ShownKeys::keys_shown() {
  const std::scoped_lock lock(mutex_);
  return times_.size();
}

}  // namespace td::measure
