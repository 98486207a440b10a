// Key scripts: the keys of a game written as text, each with the number of
// polls that find no key before it is waiting.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace td {

// One byte of a key, waiting after `polls` polls that find no key.
struct KeyEvent {
  std::uint64_t polls;
  std::uint8_t byte;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

using KeyScript = std::vector<KeyEvent>;

// A malformed script; what() is one line naming the file, line and token.
class KeyScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

KeyScript parse_key_script(std::string_view text, const std::string& file_name);
// Reads and parses a file; a file that cannot be read is a KeyScriptError too.
KeyScript load_key_script(const std::string& path);

// One recorded key as a script token, "N:KEY"; extended keys (00h or E0h and
// a scan code) are passed with both bytes.
std::string format_key_event(std::uint64_t polls, std::uint8_t first, std::uint8_t second = 0);

}  // namespace td
