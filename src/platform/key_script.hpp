// SPDX-License-Identifier: GPL-3.0-or-later
// Key scripts: the keys of a game written as text, each with the number of
// polls that find no key before it is waiting.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "platform/user_error.hpp"

namespace td {

// One byte of a key, waiting after `polls` polls that find no key.
struct KeyEvent {
  std::uint64_t polls;
  std::uint8_t byte;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};
// What a script costs in memory: this much a key byte, and nothing more of
// the text it was read from.
static_assert(sizeof(KeyEvent) == 16);

// Held in blocks, so that a long script grows without being copied and
// without room kept for twice its keys.
using KeyScript = std::deque<KeyEvent>;

// The largest script read: a game's keys take far less.
inline constexpr std::uint64_t key_script_limit = std::uint64_t{64} << 20;

// A malformed or unreadable script; what() is one line naming the file, and
// for a malformed one the line and the token.
class KeyScriptError : public UserError {
 public:
  explicit KeyScriptError(const std::string& line) : UserError(line, usage_status) {}
};

KeyScript parse_key_script(std::string_view text, const std::string& file_name);
// Reads and parses a file, a pipe or a device as a stream, in pieces,
// stopping at the first error; a script that cannot be read (a directory,
// one larger than key_script_limit) is a KeyScriptError too.
KeyScript load_key_script(const std::string& path);

// How a saved run's history is read: a last line without its line end
// (written in part when the run ended) is left out, and every line that is
// a comment from its first character is handed on, without its line end
// (its first 256 bytes).
struct KeyScriptReadOptions {
  bool last_line_may_be_cut = false;
  std::function<void(std::string_view comment)> comment_line;
};
// What a script file held.
struct LoadedKeyScript {
  KeyScript keys;
  bool cut_off = false;  // a last line written in part was left out
};
LoadedKeyScript read_key_script(const std::string& path, const KeyScriptReadOptions& how);

// One recorded key as a script token, "N:KEY"; extended keys (00h or E0h and
// a scan code) are passed with both bytes.
std::string format_key_event(std::uint64_t polls, std::uint8_t first, std::uint8_t second = 0);

}  // namespace td
