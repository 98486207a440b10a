// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/term/term_keys.hpp"

#include <optional>

#include "platform/key_names.hpp"

namespace td {
namespace {

constexpr std::uint8_t esc = 0x1B;
constexpr std::uint8_t delete_byte = 0x7F;
constexpr std::uint8_t ctrl_c = 0x03;
// Ctrl-Z suspends the game through the terminal; should the byte itself
// come through, it is no key either.
constexpr std::uint8_t ctrl_z = 0x1A;
constexpr std::uint8_t bell = 0x07;
// The longest control sequence taken; a longer one is noise and dropped.
constexpr std::size_t longest_sequence = 32;

// DOS reads Ctrl-@ as 00h 03h and Shift-Tab as 00h 0Fh.
constexpr std::uint8_t ctrl_at_scan_code = 0x03;
constexpr std::uint8_t shift_tab_scan_code = 0x0F;
// Alt with 1 to 9, 0, minus and equals: 78h to 83h.
constexpr std::uint8_t alt_one_scan_code = 0x78;

// The key of a numbered sequence, Esc [ n ~, as xterm, VT220, the Linux
// console, tmux and rxvt number them.
std::optional<std::uint8_t> numbered_key(int number) {
  switch (number) {
    case 1:
    case 7:
      return scan::home;
    case 2:
      return scan::insert;
    case 3:
      return scan::del;
    case 4:
    case 8:
      return scan::end;
    case 5:
      return scan::page_up;
    case 6:
      return scan::page_down;
    default:
      break;
  }
  if (number >= 11 && number <= 15) return function_key_scan_code(number - 10);  // F1-F5
  if (number >= 17 && number <= 21) return function_key_scan_code(number - 11);  // F6-F10
  if (number == 23 || number == 24) return function_key_scan_code(number - 12);  // F11, F12
  return std::nullopt;
}

// The key that a final letter names, after Esc [ or Esc O (modifiers such
// as the 1;5 of Ctrl-Up do not change the key).
std::optional<std::uint8_t> lettered_key(char final) {
  switch (final) {
    case 'A':
      return scan::up;
    case 'B':
      return scan::down;
    case 'C':
      return scan::right;
    case 'D':
      return scan::left;
    case 'H':
      return scan::home;
    case 'F':
      return scan::end;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return function_key_scan_code(final - 'P' + 1);  // F1-F4
    default:
      return std::nullopt;
  }
}

// The keypad in application mode, Esc O and a letter: the character that
// the key shows.
std::optional<std::uint8_t> keypad_key(char final) {
  if (final >= 'p' && final <= 'y') return static_cast<std::uint8_t>('0' + final - 'p');
  switch (final) {
    case 'M':
      return key::enter;
    case 'j':
      return '*';
    case 'k':
      return '+';
    case 'l':
      return ',';
    case 'm':
      return '-';
    case 'n':
      return '.';
    case 'o':
      return '/';
    default:
      return std::nullopt;
  }
}

std::optional<std::uint8_t> alt_key(std::uint8_t byte) {
  if (const auto letter = alt_letter_scan_code(static_cast<char>(byte))) return letter;
  if (byte >= '1' && byte <= '9') return static_cast<std::uint8_t>(alt_one_scan_code + byte - '1');
  if (byte == '0') return static_cast<std::uint8_t>(alt_one_scan_code + 9);
  if (byte == '-') return static_cast<std::uint8_t>(alt_one_scan_code + 10);
  if (byte == '=') return static_cast<std::uint8_t>(alt_one_scan_code + 11);
  return std::nullopt;
}

bool is_parameter(char c) { return c >= 0x30 && c <= 0x3F; }
bool is_intermediate(char c) { return c >= 0x20 && c <= 0x2F; }
bool is_final(char c) { return c >= 0x40 && c <= 0x7E; }

// The number that a sequence's parameters start with (0 when none).
int first_number(std::string_view parameters) {
  int number = 0;
  for (const char c : parameters) {
    if (c < '0' || c > '9') break;
    number = number * 10 + (c - '0');
    if (number > 9999) break;
  }
  return number;
}

}  // namespace

void TermKeyDecoder::feed(std::string_view bytes) {
  for (const char c : bytes) feed_byte(static_cast<std::uint8_t>(c));
}

void TermKeyDecoder::pause() {
  in_string_ = false;
  if (pending_.empty()) return;
  // A lone Esc is the Esc key. Anything longer is a sequence cut short,
  // Esc O and Esc [ too: taken as Alt-O (which leaves the game) or as Esc
  // and a bracket (which starts it over), a cursor or function key whose
  // bytes a slow link split would do what the player never asked for.
  if (pending_ == "\x1b") emit(key::esc);
  pending_.clear();
}

std::uint8_t TermKeyDecoder::read_byte() {
  const std::uint8_t byte = ready_.front();
  ready_.pop_front();
  return byte;
}

void TermKeyDecoder::keep_only(std::uint8_t byte) {
  std::deque<std::uint8_t> kept;
  for (std::size_t i = 0; i < ready_.size(); ++i) {
    if (ready_[i] == key::extended_prefix) {
      ++i;  // and its scan code
    } else if (ready_[i] == byte) {
      kept.push_back(byte);
    }
  }
  ready_ = std::move(kept);
}

std::string TermKeyDecoder::take_all() {
  std::string bytes(ready_.begin(), ready_.end());
  ready_.clear();
  return bytes;
}

void TermKeyDecoder::emit_extended(std::uint8_t scan_code) {
  emit(key::extended_prefix);
  emit(scan_code);
}

void TermKeyDecoder::emit_plain(std::uint8_t byte) {
  if (byte >= 0x80) return;  // a character outside ASCII: no key of the game
  if (byte == 0x00) {
    emit_extended(ctrl_at_scan_code);
  } else if (byte == delete_byte) {
    emit(key::backspace);
  } else if (byte == ctrl_z) {
    return;
  } else if (byte == ctrl_c) {
    // The console's break key: it leaves the game as Ctrl-X does.
    emit(key::ctrl_x);
  } else {
    emit(byte);
  }
}

void TermKeyDecoder::feed_byte(std::uint8_t byte) {
  if (in_string_) {
    // A terminal's answer (a device control, operating system command or
    // application program string): up to its terminator, BEL or Esc \.
    if (string_escape_) {
      string_escape_ = false;
      if (byte == '\\') {
        in_string_ = false;
        return;
      }
    }
    if (byte == bell) {
      in_string_ = false;
    } else if (byte == esc) {
      string_escape_ = true;
    }
    return;
  }
  if (discarding_) {
    const char c = static_cast<char>(byte);
    if (is_parameter(c) || is_intermediate(c)) return;
    discarding_ = false;
    if (is_final(c)) return;
  }
  if (pending_.empty()) {
    if (byte == esc) {
      pending_.push_back(static_cast<char>(byte));
    } else {
      emit_plain(byte);
    }
    return;
  }
  pending_.push_back(static_cast<char>(byte));
  settle_pending();
}

void TermKeyDecoder::settle_pending() {
  const std::string_view seq = pending_;
  const auto last = static_cast<std::uint8_t>(seq.back());

  if (seq.size() == 2) {
    if (last == '[' || last == 'O') return;  // a sequence begins
    if (last == 'P' || last == ']' || last == '_') {
      // The start of a string that the terminal sends in answer to a
      // question: none of it is a key.
      pending_.clear();
      in_string_ = true;
      string_escape_ = false;
      return;
    }
    if (last == esc) {
      // Esc, then perhaps the start of another sequence.
      emit(key::esc);
      pending_.erase(0, 1);
      return;
    }
    pending_.clear();
    if (const auto scan_code = alt_key(last)) {
      emit_extended(*scan_code);
    } else {
      emit(key::esc);
      emit_plain(last);
    }
    return;
  }

  const auto finish = [this](std::optional<std::uint8_t> scan_code) {
    pending_.clear();
    if (scan_code) emit_extended(*scan_code);
  };
  // A byte that cannot go on a sequence ends it unread, and counts as typed.
  const auto abandon = [this, last] {
    pending_.clear();
    feed_byte(last);
  };

  if (seq[1] == 'O') {
    // Esc O and a letter; xterm may put modifier digits between.
    const char c = seq.back();
    if (is_parameter(c) && seq.size() < longest_sequence) return;
    if (const auto scan_code = lettered_key(c)) return finish(scan_code);
    if (const auto typed = keypad_key(c)) {
      pending_.clear();
      emit(*typed);
      return;
    }
    if (is_final(c)) return finish(std::nullopt);
    // Esc O is never Alt-O: the byte that breaks the sequence counts as
    // typed, the rest is dropped.
    return abandon();
  }

  // Esc [ ...
  if (seq.size() >= 3 && seq[2] == '[') {
    // The Linux console's F1-F5: Esc [ [ A to E.
    if (seq.size() == 3) return;
    const char c = seq[3];
    if (c >= 'A' && c <= 'E') return finish(function_key_scan_code(c - 'A' + 1));
    if (is_final(c)) return finish(std::nullopt);
    return abandon();
  }
  const char c = seq.back();
  const std::string_view parameters = seq.substr(2, seq.size() - 3);
  if (c == '~' || c == '^' || c == '@' || (c == '$' && !parameters.empty())) {
    // Esc [ n ~, and rxvt's ^ (Ctrl), @ (Ctrl-Shift) and $ (Shift) forms.
    return finish(numbered_key(first_number(parameters)));
  }
  if (is_final(c)) {
    if (c == 'Z') return finish(shift_tab_scan_code);
    return finish(lettered_key(c));
  }
  if (is_parameter(c) || is_intermediate(c)) {
    if (seq.size() >= longest_sequence) {
      // Noise: the rest of it, up to its final byte, is dropped as well.
      pending_.clear();
      discarding_ = true;
    }
    return;
  }
  abandon();
}

}  // namespace td
