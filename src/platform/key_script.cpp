// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/key_script.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <utility>

#include "platform/key_names.hpp"
#include "platform/message_text.hpp"

namespace td {
namespace {

constexpr std::size_t comment_kept = 256;
// Longer than any key name or 0xHH: a key text this long is no key.
constexpr std::size_t key_text_kept = 32;
constexpr const char* not_a_key = "not a key: use one character, a \"string\", 0xHH or a key name";

std::string too_large(const std::string& shown_name) {
  return shown_name + ": the key script is larger than 64 MB";
}

// The bytes of a script, from a text in memory or read from a file in
// pieces. At most the piece being parsed is held.
class ScriptBytes {
 public:
  ScriptBytes(std::string_view text, const std::string& shown_name)
      : data_(text.data()), end_(text.size()), shown_name_(shown_name) {
    if (text.size() > key_script_limit) throw KeyScriptError(too_large(shown_name_));
  }
  ScriptBytes(int fd, const std::string& shown_name)
      : fd_(fd), buffer_(std::make_unique<char[]>(piece)), shown_name_(shown_name) {
    data_ = buffer_.get();
  }

  // The byte `ahead` places on (0 or 1), or -1 past the end.
  int peek(std::size_t ahead = 0) {
    if (pos_ + ahead >= end_ && fd_ >= 0) read_more(ahead);
    return pos_ + ahead < end_ ? static_cast<unsigned char>(data_[pos_ + ahead]) : -1;
  }
  // Moves past a byte that peek() found.
  void skip() { ++pos_; }
  // Moves past bytes that ahead() gave.
  void skip(std::size_t count) { pos_ += count; }

  // The bytes read and not yet taken: none only at the end.
  std::string_view ahead() {
    if (pos_ >= end_ && fd_ >= 0) read_more(0);
    return {data_ + pos_, end_ - pos_};
  }
  // Whether bytes may follow those that ahead() gives.
  bool more_may_come() const { return fd_ >= 0 && !at_end_; }

 private:
  static constexpr std::size_t piece = std::size_t{1} << 16;

  void read_more(std::size_t ahead) {
    std::memmove(buffer_.get(), buffer_.get() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
    while (end_ <= ahead && !at_end_) {
      const ssize_t got = ::read(fd_, buffer_.get() + end_, piece - end_);
      if (got < 0) {
        if (errno == EINTR) continue;
        throw KeyScriptError(shown_name_ + ": cannot read the key script: " + std::strerror(errno));
      }
      if (got == 0) {
        at_end_ = true;
        break;
      }
      end_ += static_cast<std::size_t>(got);
      read_ += static_cast<std::uint64_t>(got);
      if (read_ > key_script_limit) throw KeyScriptError(too_large(shown_name_));
    }
  }

  int fd_ = -1;
  std::unique_ptr<char[]> buffer_;
  const char* data_ = nullptr;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::uint64_t read_ = 0;
  bool at_end_ = false;
  const std::string& shown_name_;
};

// Thrown inside the parser of a history when an error lies in a last line
// without its line end: that line is left out.
struct LastLineCut {};

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// Which bytes end a token: white space, a line end, a comment.
constexpr std::array<bool, 256> token_ends = [] {
  std::array<bool, 256> ends{};
  for (const char c : {' ', '\t', '\r', '\f', '\v', '\n', '#'})
    ends[static_cast<unsigned char>(c)] = true;
  return ends;
}();
bool ends_token(int c) { return c >= 0 && token_ends[static_cast<std::size_t>(c)]; }
bool ends_token(char c) { return token_ends[static_cast<unsigned char>(c)]; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex_value(int c) { return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

class Parser {
 public:
  Parser(ScriptBytes& in, const std::string& shown_name, const KeyScriptReadOptions& how)
      : in_(in), file_(shown_name), how_(how) {}

  LoadedKeyScript parse() {
    while (parse_next_token()) {
    }
    return {std::move(script_), cut_off_};
  }

  // Reads the next token and adds its events; false at the end of the
  // script, which is then checked whole.
  bool parse_next_token() {
    try {
      if (skip_space_and_comments()) {
        parse_token();
        return true;
      }
      if (how_.last_line_may_be_cut && last_byte_ != -1 && last_byte_ != '\n') leave_out_line();
    } catch (const LastLineCut&) {
      leave_out_line();
    }
    if (inside_extended_key_) {
      throw error(last_token_line_, last_token_,
                  "an extended key's first byte needs a second byte after it");
    }
    return false;
  }

  // The events parsed since the last time they were taken.
  KeyScript take_events() { return std::exchange(script_, KeyScript{}); }

 private:
  KeyScriptError error(int line, std::string_view token, const std::string& why) const {
    return KeyScriptError(file_ + ':' + std::to_string(line) + ": " + quoted_token(token) + ": " +
                          why);
  }

  // An error in the token being read.
  [[noreturn]] void fail(std::string_view token, const std::string& why) {
    if (how_.last_line_may_be_cut && rest_of_line_is_last()) throw LastLineCut{};
    throw error(token_line_, token, why);
  }

  // Whether no line end follows: the line being read is the last one and
  // was cut off.
  bool rest_of_line_is_last() {
    for (int c; (c = in_.peek()) != -1; in_.skip()) {
      if (c == '\n') return false;
    }
    return true;
  }

  void take() {
    last_byte_ = in_.peek();
    in_.skip();
  }
  // Takes a byte of the token, keeping the start of the token for messages.
  void take_into_token() {
    if (token_.size() <= token_cut) token_ += static_cast<char>(in_.peek());
    take();
  }

  // Moves to the next token; false at the end of the text.
  bool skip_space_and_comments() {
    for (;;) {
      const int c = in_.peek();
      if (c == -1) return false;
      if (c == '\n') {
        take();
        ++line_;
        mark_line_start();
        at_line_start_ = true;
      } else if (is_space(c)) {
        take();
        at_line_start_ = false;
      } else if (c == '#') {
        skip_comment();
      } else {
        at_line_start_ = false;
        return true;
      }
    }
  }

  void skip_comment() {
    const bool whole_line = at_line_start_;
    std::string comment;
    for (int c; (c = in_.peek()) != -1 && c != '\n'; take()) {
      if (comment.size() < comment_kept) comment += static_cast<char>(c);
    }
    at_line_start_ = false;
    const bool ended = in_.peek() == '\n' || !how_.last_line_may_be_cut;
    if (whole_line && ended && how_.comment_line) how_.comment_line(comment);
  }

  void parse_token() {
    token_line_ = line_;
    token_.clear();
    if (parse_whole_token()) return;
    // The optional poll count: digits and a colon, with something after it.
    std::uint64_t count = 0;
    bool too_large = false;
    std::string key_text;
    std::size_t digits = 0;
    for (int c; is_digit(c = in_.peek()); ++digits) {
      const auto digit = static_cast<std::uint64_t>(c - '0');
      if (count > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) too_large = true;
      count = count * 10 + digit;
      if (key_text.size() <= key_text_kept) key_text += static_cast<char>(c);
      take_into_token();
    }
    std::uint64_t polls = 0;
    if (digits > 0 && in_.peek() == ':' && in_.peek(1) != -1 && !ends_token(in_.peek(1))) {
      if (too_large) {
        take_rest_of_token();
        fail(token_, "the poll count is too large");
      }
      take_into_token();
      polls = count;
      key_text.clear();
    }
    if (key_text.empty() && in_.peek() == '"') {
      parse_string(polls);
      return;
    }
    for (int c; (c = in_.peek()) != -1 && !ends_token(c); take_into_token()) {
      if (key_text.size() <= key_text_kept) {
        key_text += static_cast<char>(c);
      } else if (token_.size() > token_cut) {
        // No key is this long, and the message shows no more of it.
        fail(token_, not_a_key);
      }
    }
    parse_key(polls, key_text);
    keep_as_last_token(token_);
  }

  // A well-formed token that lies whole in the bytes read so far, parsed
  // from them at once. False when it is not, with nothing taken: it is then
  // read a byte at a time, which also tells what is wrong with it.
  bool parse_whole_token() {
    const std::string_view rest = in_.ahead();
    std::uint64_t polls = 0;
    const std::size_t key_start = poll_count_length(rest, polls);
    const std::size_t length = key_start < rest.size() && rest[key_start] == '"'
                                   ? whole_string_end(rest, key_start)
                                   : whole_key_end(rest, key_start);
    if (length == 0) return false;
    const std::string_view token = rest.substr(0, length);
    if (token[key_start] == '"') {
      const std::string_view text = token.substr(key_start + 1, length - key_start - 2);
      for (std::size_t i = 0; i < text.size(); ++i) {
        add(i == 0 ? polls : 0, static_cast<std::uint8_t>(text[i]));
      }
    } else if (!add_key(polls, token.substr(key_start))) {
      return false;
    }
    last_byte_ = static_cast<unsigned char>(token.back());
    in_.skip(length);
    keep_as_last_token(token);
    return true;
  }

  // The length of the poll count and its colon at the start of a token, with
  // the count; 0 when there is none (or one too long to take at once).
  static std::size_t poll_count_length(std::string_view rest, std::uint64_t& polls) {
    constexpr std::size_t most_digits = 18;  // no sum of these overflows
    std::size_t digits = 0;
    while (digits < rest.size() && digits <= most_digits && is_digit(rest[digits])) ++digits;
    if (digits == 0 || digits > most_digits || digits + 1 >= rest.size() || rest[digits] != ':' ||
        ends_token(rest[digits + 1])) {
      return 0;
    }
    for (std::size_t i = 0; i < digits; ++i)
      polls = polls * 10 + static_cast<std::uint64_t>(rest[i] - '0');
    return digits + 1;
  }

  // Where a token with a key text from start ends, if its end lies in rest.
  std::size_t whole_key_end(std::string_view rest, std::size_t start) const {
    std::size_t end = start;
    while (end < rest.size() && !ends_token(rest[end])) ++end;
    if (end == start || end - start > key_text_kept) return 0;
    if (end == rest.size() && in_.more_may_come()) return 0;
    return end;
  }

  // Where a token with a plain string from its opening quote at start ends,
  // if it lies in rest: printable, without escapes, closed and not empty.
  std::size_t whole_string_end(std::string_view rest, std::size_t start) const {
    std::size_t close = start + 1;
    for (; close < rest.size() && rest[close] != '"'; ++close) {
      const char c = rest[close];
      if (c == '\\' || c < 32 || c > 126) return 0;
    }
    if (close >= rest.size() || close == start + 1) return 0;
    const std::size_t end = close + 1;
    if (end < rest.size() ? !ends_token(rest[end]) : in_.more_may_come()) return 0;
    return end;
  }

  // Keeps the token that leaves an extended key's first byte without its
  // second: the script may end there, and the error then names it.
  void keep_as_last_token(std::string_view token) {
    if (!inside_extended_key_) return;
    last_token_.assign(token.substr(0, token_cut + 1));
    last_token_line_ = token_line_;
  }

  void take_rest_of_token() {
    for (int c; (c = in_.peek()) != -1 && !ends_token(c);) take_into_token();
  }

  void parse_key(std::uint64_t polls, std::string_view key_text) {
    if (add_key(polls, key_text)) return;
    fail(token_, key_text.size() == 1 ? "not a key" : not_a_key);
  }

  // Adds the events of a key text: one character, 0xHH or a key name.
  bool add_key(std::uint64_t polls, std::string_view key_text) {
    if (key_text.size() == 1) {
      const auto c = static_cast<unsigned char>(key_text[0]);
      if (c <= 32 || c >= 127 || c == '"') return false;
      add(polls, c);
      return true;
    }
    if (key_text.size() == 4 && key_text[0] == '0' && (key_text[1] == 'x' || key_text[1] == 'X') &&
        is_hex_digit(key_text[2]) && is_hex_digit(key_text[3])) {
      add(polls, static_cast<std::uint8_t>(hex_value(key_text[2]) * 16 + hex_value(key_text[3])));
      return true;
    }
    const auto named = key_by_name(key_text);
    if (!named) return false;
    add(polls, named->first);
    if (named->second) add(0, *named->second);
    return true;
  }

  // A quoted string: one event per character, added as they are read (a
  // string that turns out malformed ends the whole script).
  void parse_string(std::uint64_t polls) {
    take_into_token();  // the opening quote
    std::size_t characters = 0;
    bool closed = false;
    for (int c; (c = in_.peek()) != -1;) {
      // A string ends on its own line: a line end before the closing quote
      // leaves it open.
      if (c == '\n') break;
      take_into_token();
      if (c == '"') {
        closed = true;
        break;
      }
      if (c == '\\') {
        const int escaped = in_.peek();
        if (escaped == -1 || escaped == '\n') break;
        if (escaped != '"' && escaped != '\\') {
          const char shown = static_cast<char>(escaped);
          take_into_token();
          fail_string("unknown escape \\" + shown_text(std::string_view(&shown, 1)));
        }
        take_into_token();
        c = escaped;
      } else if (c < 32 || c > 126) {
        fail_string("only printable ASCII may stand in a string");
      }
      add(characters++ == 0 ? polls : 0, static_cast<std::uint8_t>(c));
    }
    if (!closed) fail_string("the string is not closed");
    if (in_.peek() != -1 && !ends_token(in_.peek())) {
      fail_string("nothing may follow the closing quote");
    }
    if (characters == 0) fail_string("an empty string is no key");
    keep_as_last_token(token_);
  }

  // The token runs on to the next white space.
  [[noreturn]] void fail_string(const std::string& why) {
    take_rest_of_token();
    fail(token_, why);
  }

  void add(std::uint64_t polls, std::uint8_t byte) {
    script_.push_back({polls, byte});
    inside_extended_key_ = !inside_extended_key_ && key::starts_extended_key(byte);
  }

  // Where a line begins, to go back to if it turns out cut off; set in
  // place, as it is at every line.
  void mark_line_start() {
    if (!how_.last_line_may_be_cut) return;
    line_start_.events = script_.size();
    line_start_.inside_extended_key = inside_extended_key_;
    line_start_.last_token = last_token_;
    line_start_.last_token_line = last_token_line_;
  }

  // Back to where the last line began.
  void leave_out_line() {
    script_.resize(line_start_.events);
    inside_extended_key_ = line_start_.inside_extended_key;
    last_token_ = line_start_.last_token;
    last_token_line_ = line_start_.last_token_line;
    cut_off_ = true;
  }

  ScriptBytes& in_;
  const std::string& file_;
  const KeyScriptReadOptions& how_;
  int line_ = 1;
  int token_line_ = 1;
  bool at_line_start_ = true;
  int last_byte_ = -1;
  std::string token_;       // the token being read, its first token_cut + 1 bytes
  std::string last_token_;  // as token_, of the last token kept
  int last_token_line_ = 1;
  // Whether the last byte is the first of an extended key, read as the game
  // reads them: a prefix takes the byte after it as its second, whatever
  // that byte is (so 0x00 0x00 is one key, and 0x00 0x00 0x00 is not).
  bool inside_extended_key_ = false;
  struct LineStart {
    std::size_t events = 0;
    bool inside_extended_key = false;
    std::string last_token;
    int last_token_line = 1;
  } line_start_;
  bool cut_off_ = false;
  KeyScript script_;
};

std::string hex_byte(std::uint8_t byte) {
  static constexpr char digits[] = "0123456789ABCDEF";
  return std::string("0x") + digits[byte >> 4] + digits[byte & 15];
}

std::string plain_key_token(std::uint8_t byte) {
  if (const auto name = plain_key_name(byte)) return *name;
  if (byte > 32 && byte < 127 && byte != '"' && byte != '#')
    return std::string(1, static_cast<char>(byte));
  return hex_byte(byte);
}

class OpenFile {
 public:
  explicit OpenFile(int fd, bool owned = true) : fd_(fd), owned_(owned) {}
  ~OpenFile() {
    if (fd_ >= 0 && owned_) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
  bool owned_;
};

constexpr const char* standard_input = "-";

// A script read and parsed a token at a time, as its events are asked for.
class ScriptAsItComes : public KeyEventSource {
 public:
  explicit ScriptAsItComes(const std::string& path)
      : shown_name_(path == standard_input ? std::string("standard input") : shown_text(path)),
        file_(path == standard_input ? OpenFile(STDIN_FILENO, false)
                                     : OpenFile(::open(path.c_str(), O_RDONLY | O_CLOEXEC))),
        bytes_(checked_fd(), shown_name_),
        parser_(bytes_, shown_name_, how_) {}

  std::optional<KeyEvent> next() override {
    while (ready_.empty() && !ended_) {
      ended_ = !parser_.parse_next_token();
      for (const KeyEvent event : parser_.take_events()) ready_.push_back(event);
    }
    if (ready_.empty()) return std::nullopt;
    const KeyEvent event = ready_.front();
    ready_.pop_front();
    return event;
  }

 private:
  int checked_fd() const {
    struct stat status {};
    if (file_.fd() < 0 || ::fstat(file_.fd(), &status) != 0) {
      throw KeyScriptError(shown_name_ + ": cannot read the key script: " + std::strerror(errno));
    }
    if (S_ISDIR(status.st_mode)) {
      throw KeyScriptError(shown_name_ + ": is a directory, not a key script");
    }
    return file_.fd();
  }

  const std::string shown_name_;
  const OpenFile file_;
  const KeyScriptReadOptions how_{};
  ScriptBytes bytes_;
  Parser parser_;
  std::deque<KeyEvent> ready_;  // of the token read last
  bool ended_ = false;
};

}  // namespace

KeyScript parse_key_script(std::string_view text, const std::string& file_name) {
  const std::string shown_name = shown_text(file_name);
  ScriptBytes bytes(text, shown_name);
  return Parser(bytes, shown_name, {}).parse().keys;
}

LoadedKeyScript read_key_script(const std::string& path, const KeyScriptReadOptions& how) {
  const std::string shown_name = shown_text(path);
  const OpenFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat status {};
  if (file.fd() < 0 || ::fstat(file.fd(), &status) != 0) {
    throw KeyScriptError(shown_name + ": cannot read the key script: " + std::strerror(errno));
  }
  if (S_ISDIR(status.st_mode)) {
    throw KeyScriptError(shown_name + ": is a directory, not a key script");
  }
  // A file says its size at once; a pipe or a device is refused as soon as
  // it has given too much.
  if (S_ISREG(status.st_mode) && static_cast<std::uint64_t>(status.st_size) > key_script_limit) {
    throw KeyScriptError(too_large(shown_name));
  }
  ScriptBytes bytes(file.fd(), shown_name);
  return Parser(bytes, shown_name, how).parse();
}

KeyScript load_key_script(const std::string& path) { return read_key_script(path, {}).keys; }

bool read_as_it_comes(const std::string& path) {
  if (path == standard_input) return true;
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

std::unique_ptr<KeyEventSource> key_script_as_it_comes(const std::string& path) {
  return std::make_unique<ScriptAsItComes>(path);
}

std::string format_key_event(std::uint64_t polls, std::uint8_t first, std::uint8_t second) {
  const std::string count = std::to_string(polls) + ":";
  if (key::starts_extended_key(first)) {
    if (first == key::extended_prefix) {
      if (const auto name = extended_key_name(second)) return count + *name;
    }
    return count + hex_byte(first) + " 0:" + hex_byte(second);
  }
  return count + plain_key_token(first);
}

}  // namespace td
