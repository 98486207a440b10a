// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/scripted_keys.hpp"

#include <limits>
#include <utility>

#include "platform/key_names.hpp"

namespace td {

ScriptedKeys::ScriptedKeys(Platform& inner, KeyScript script,
                           std::unique_ptr<KeyEventSource> coming)
    : PlatformLayer(inner),
      script_(std::move(script)),
      next_(script_.begin()),
      coming_(std::move(coming)) {}

std::optional<KeyEvent>& ScriptedKeys::next_event() {
  if (waiting_) return waiting_;
  if (next_ != script_.end()) {
    waiting_ = *next_++;
  } else if (coming_) {
    waiting_ = coming_->next();
    if (!waiting_) coming_.reset();
  }
  return waiting_;
}

// The polls before the next scripted key are answered in one test.
KeyTest ScriptedKeys::test_for_key() {
  std::optional<KeyEvent>& event = next_event();
  if (!event) return inner_.test_for_key();
  inner_.pump();
  const KeyTest test{event->polls, true};
  event->polls = 0;
  return test;
}

bool ScriptedKeys::drawing_seen() const {
  const bool ran_out = !waiting_ && next_ == script_.end();
  return ran_out || coming_ != nullptr || inner_.drawing_seen();
}

std::uint8_t ScriptedKeys::read_key_byte() {
  std::optional<KeyEvent>& event = next_event();
  if (!event) return inner_.read_key_byte();
  const std::uint8_t byte = event->byte;
  event.reset();
  return byte;
}

KeyTest KeyRecorder::test_for_key() {
  const KeyTest test = inner_.test_for_key();
  // The sum stops at the largest count instead of wrapping round to a small
  // one. That is harmless: no wait comes near it (2^64 polls of a
  // millisecond are 584 million years), only a frontend's or a script's
  // absurd counts could, and at the limit the recording still says "a wait
  // longer than any player's" rather than turning it into a short one.
  constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  empty_polls_ = test.empty_polls > most - empty_polls_ ? most : empty_polls_ + test.empty_polls;
  return test;
}

std::uint8_t KeyRecorder::read_key_byte() {
  const std::uint8_t byte = inner_.read_key_byte();
  if (after_prefix_) {
    after_prefix_ = false;
    record(format_key_event(prefix_polls_, prefix_, byte));
  } else if (key::starts_extended_key(byte)) {
    after_prefix_ = true;
    prefix_ = byte;
    prefix_polls_ = empty_polls_;
  } else {
    record(format_key_event(empty_polls_, byte));
  }
  empty_polls_ = 0;
  return byte;
}

void KeyRecorder::record(const std::string& token) {
  for (KeySink* sink : sinks_) sink->record(token);
}

}  // namespace td
