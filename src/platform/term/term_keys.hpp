// SPDX-License-Identifier: GPL-3.0-or-later
// Turning the bytes a terminal sends into the bytes a DOS program reads:
// plain keys as themselves, the cursor, editing and function keys and Alt
// with a letter as 00h and the key's PC scan code.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace td {

// Feeds on the terminal's bytes as they arrive; a sequence that may still
// go on (a lone Esc, or Esc [ without its final byte) waits for more bytes
// or for the caller to say that the pause after it has passed.
class TermKeyDecoder {
 public:
  void feed(std::string_view bytes);
  // No byte came for a while: a lone Esc is the Esc key; a sequence cut
  // short (Esc O, Esc [ and whatever came after) is no key at all.
  void pause();

  bool key_waiting() const { return !ready_.empty(); }
  // Whether bytes wait for the pause (or for more bytes) to be decoded.
  bool sequence_pending() const { return !pending_.empty() || in_string_; }
  // The next DOS byte; only when key_waiting().
  std::uint8_t read_byte();

  // The keys waiting are dropped but for the plain bytes equal to this one.
  void keep_only(std::uint8_t byte);

  // Everything decoded so far, for tests.
  std::string take_all();

 private:
  void feed_byte(std::uint8_t byte);
  void emit(std::uint8_t byte) { ready_.push_back(byte); }
  void emit_extended(std::uint8_t scan_code);
  // Whether pending_ is a complete sequence (then decoded and cleared), a
  // beginning of one (kept), or neither (decoded as typed and cleared).
  void settle_pending();
  void emit_plain(std::uint8_t byte);

  std::string pending_;
  bool discarding_ = false;     // inside an overlong sequence, up to its final byte
  bool in_string_ = false;      // inside a string from the terminal, up to its terminator
  bool string_escape_ = false;  // its last byte was Esc, which may begin the terminator
  std::deque<std::uint8_t> ready_;
};

}  // namespace td
