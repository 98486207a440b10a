// SPDX-License-Identifier: GPL-3.0-or-later
// Key scripts: the keys of a game written as text, each with the number of
// polls that find no key before it is waiting.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/key_events.hpp"
#include "platform/user_error.hpp"

namespace td {

// The largest script read: a game's keys take far less.
inline constexpr std::uint64_t key_script_limit = std::uint64_t{64} << 20;

// A malformed or unreadable script; what() is one line naming the file, and
// for a malformed one the line and the token.
class KeyScriptError : public UserError {
 public:
  explicit KeyScriptError(const std::string& line) : UserError(line, usage_status) {}
};

// Key events that are read one at a time, as they are needed.
class KeyEventSource {
 public:
  virtual ~KeyEventSource() = default;
  // The next event, waiting for it as long as it takes; none at the end.
  // Throws KeyScriptError for a script that turns out malformed there.
  virtual std::optional<KeyEvent> next() = 0;
};

KeyScript parse_key_script(std::string_view text, const std::string& file_name);
// Reads and parses a file, a pipe or a device as a stream, in pieces,
// stopping at the first error; a script that cannot be read (a directory,
// one larger than key_script_limit) is a KeyScriptError too.
KeyScript load_key_script(const std::string& path);
// Whether a script is read as it comes rather than whole before the game
// starts: standard input ("-") and every file that is not a regular file
// (a pipe, a FIFO, a device), whose keys may come while the game is played.
bool read_as_it_comes(const std::string& path);
// The keys of such a script, read and parsed as they are asked for, each
// as soon as its token has been read; an error stops the script where it
// is found, with the same line as load_key_script gives.
std::unique_ptr<KeyEventSource> key_script_as_it_comes(const std::string& path);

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
