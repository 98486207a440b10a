#include "platform/key_script.hpp"

#include <cctype>
#include <fstream>
#include <limits>
#include <sstream>

#include "platform/key_names.hpp"

namespace td {
namespace {

class Parser {
 public:
  Parser(std::string_view text, const std::string& file_name) : text_(text), file_(file_name) {}

  KeyScript parse() {
    while (skip_space_and_comments()) parse_token();
    if (ends_inside_extended_key()) {
      fail(last_token_, "an extended key's first byte needs a second byte after it");
    }
    return std::move(script_);
  }

 private:
  static bool is_prefix(std::uint8_t byte) {
    return byte == key::extended_prefix || byte == key::alternate_prefix;
  }

  // Whether the last byte is the first of an extended key, read as the game
  // reads them: a prefix takes the byte after it as its second, whatever
  // that byte is (so 0x00 0x00 is one key, and 0x00 0x00 0x00 is not).
  bool ends_inside_extended_key() const {
    std::size_t i = 0;
    while (i < script_.size()) i += is_prefix(script_[i].byte) ? 2 : 1;
    return i > script_.size();
  }

  [[noreturn]] void fail(std::string_view token, const std::string& why) const {
    std::ostringstream line;
    line << file_ << ':' << token_line_ << ": \"" << token << "\": " << why;
    throw KeyScriptError(line.str());
  }

  // Moves to the next token; false at the end of the text.
  bool skip_space_and_comments() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
        ++pos_;
      } else if (c == '#') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else {
        return true;
      }
    }
    return false;
  }

  static bool ends_token(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' || c == '#';
  }

  void parse_token() {
    token_line_ = line_;
    const std::size_t start = pos_;
    // The optional poll count: digits and a colon, with something after it.
    std::size_t digits_end = pos_;
    while (digits_end < text_.size() &&
           std::isdigit(static_cast<unsigned char>(text_[digits_end]))) {
      ++digits_end;
    }
    std::uint64_t polls = 0;
    if (digits_end > pos_ && digits_end + 1 < text_.size() && text_[digits_end] == ':' &&
        !ends_token(text_[digits_end + 1])) {
      polls = parse_count(text_.substr(pos_, digits_end - pos_), start);
      pos_ = digits_end + 1;
    }
    if (text_[pos_] == '"') {
      parse_string(polls, start);
      return;
    }
    std::size_t end = pos_;
    while (end < text_.size() && !ends_token(text_[end])) ++end;
    const std::string_view key_text = text_.substr(pos_, end - pos_);
    last_token_ = std::string(text_.substr(start, end - start));
    pos_ = end;
    parse_key(polls, key_text);
  }

  std::uint64_t parse_count(std::string_view digits, std::size_t token_start) {
    std::uint64_t value = 0;
    for (const char c : digits) {
      const auto digit = static_cast<std::uint64_t>(c - '0');
      if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
        std::size_t end = token_start;
        while (end < text_.size() && !ends_token(text_[end])) ++end;
        fail(text_.substr(token_start, end - token_start), "the poll count is too large");
      }
      value = value * 10 + digit;
    }
    return value;
  }

  void parse_key(std::uint64_t polls, std::string_view key_text) {
    if (key_text.size() == 1) {
      const auto c = static_cast<unsigned char>(key_text[0]);
      if (c > 32 && c < 127 && c != '"') {
        add(polls, c);
        return;
      }
      fail(last_token_, "not a key");
    }
    if (key_text.size() == 4 && key_text[0] == '0' && (key_text[1] == 'x' || key_text[1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(key_text[2])) &&
        std::isxdigit(static_cast<unsigned char>(key_text[3]))) {
      add(polls,
          static_cast<std::uint8_t>(std::stoi(std::string(key_text.substr(2)), nullptr, 16)));
      return;
    }
    if (const auto named = key_by_name(key_text)) {
      add(polls, named->first);
      if (named->second) add(0, *named->second);
      return;
    }
    fail(last_token_, "not a key: use one character, a \"string\", 0xHH or a key name");
  }

  void parse_string(std::uint64_t polls, std::size_t token_start) {
    ++pos_;  // the opening quote
    std::string characters;
    bool closed = false;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') {
        closed = true;
        break;
      }
      if (c == '\\') {
        if (pos_ >= text_.size()) break;
        const char escaped = text_[pos_++];
        if (escaped != '"' && escaped != '\\') {
          fail_string(token_start, std::string("unknown escape \\") + escaped);
        }
        characters += escaped;
        continue;
      }
      const auto code = static_cast<unsigned char>(c);
      if (code < 32 || code > 126)
        fail_string(token_start, "only printable ASCII may stand in a string");
      characters += c;
    }
    if (!closed) fail_string(token_start, "the string is not closed");
    if (pos_ < text_.size() && !ends_token(text_[pos_])) {
      fail_string(token_start, "nothing may follow the closing quote");
    }
    if (characters.empty()) fail_string(token_start, "an empty string is no key");
    last_token_ = std::string(text_.substr(token_start, pos_ - token_start));
    for (const char c : characters) {
      add(polls, static_cast<std::uint8_t>(c));
      polls = 0;
    }
  }

  [[noreturn]] void fail_string(std::size_t token_start, const std::string& why) {
    std::size_t end = pos_;
    while (end < text_.size() && !ends_token(text_[end]) && text_[end] != '\n') ++end;
    fail(text_.substr(token_start, std::min(end, text_.size()) - token_start), why);
  }

  void add(std::uint64_t polls, std::uint8_t byte) { script_.push_back({polls, byte}); }

  std::string_view text_;
  const std::string& file_;
  std::size_t pos_ = 0;
  int line_ = 1;
  int token_line_ = 1;
  std::string last_token_;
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

}  // namespace

KeyScript parse_key_script(std::string_view text, const std::string& file_name) {
  return Parser(text, file_name).parse();
}

KeyScript load_key_script(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw KeyScriptError(path + ": cannot read the key script");
  std::ostringstream contents;
  contents << file.rdbuf();
  if (file.bad()) throw KeyScriptError(path + ": cannot read the key script");
  return parse_key_script(contents.str(), path);
}

std::string format_key_event(std::uint64_t polls, std::uint8_t first, std::uint8_t second) {
  const std::string count = std::to_string(polls) + ":";
  if (first == key::extended_prefix || first == key::alternate_prefix) {
    if (first == key::extended_prefix) {
      if (const auto name = extended_key_name(second)) return count + *name;
    }
    return count + hex_byte(first) + " 0:" + hex_byte(second);
  }
  return count + plain_key_token(first);
}

}  // namespace td
