// Reading key scripts, and writing recorded keys back as script tokens.
#include "platform/key_script.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace td {
namespace {

struct ParseCase {
  const char* text;
  KeyScript events;
};

class KeyScriptParses : public ::testing::TestWithParam<ParseCase> {};

TEST_P(KeyScriptParses, IntoItsEvents) {
  EXPECT_EQ(parse_key_script(GetParam().text, "keys.txt"), GetParam().events);
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, KeyScriptParses,
    ::testing::Values(
        ParseCase{"3 B .", {{0, '3'}, {0, 'B'}, {0, '.'}}},
        ParseCase{"120:2 \"Ann\" Enter 40:\"Bo\" Enter 7:y",
                  {{120, '2'},
                   {0, 'A'},
                   {0, 'n'},
                   {0, 'n'},
                   {0, 0x0D},
                   {40, 'B'},
                   {0, 'o'},
                   {0, 0x0D},
                   {7, 'y'}}},
        ParseCase{"\"a b\" \"\\\"\" \"\\\\\"", {{0, 'a'}, {0, ' '}, {0, 'b'}, {0, '"'}, {0, '\\'}}},
        ParseCase{"\"# not a comment\"",
                  {{0, '#'},
                   {0, ' '},
                   {0, 'n'},
                   {0, 'o'},
                   {0, 't'},
                   {0, ' '},
                   {0, 'a'},
                   {0, ' '},
                   {0, 'c'},
                   {0, 'o'},
                   {0, 'm'},
                   {0, 'm'},
                   {0, 'e'},
                   {0, 'n'},
                   {0, 't'}}},
        ParseCase{"a # comment \"x\"\n b", {{0, 'a'}, {0, 'b'}}},
        ParseCase{"0x41 0Xff 5:0x00 0x48", {{0, 0x41}, {0, 0xFF}, {5, 0x00}, {0, 0x48}}},
        // A prefix takes the next byte as its second, whatever it is.
        ParseCase{"0x00 0x00", {{0, 0x00}, {0, 0x00}}},
        ParseCase{"7:0xE0 0xE0", {{7, 0xE0}, {0, 0xE0}}},
        ParseCase{"enter ESC backspace Tab SPACE ctrl-a Ctrl-X Ctrl-z",
                  {{0, 0x0D},
                   {0, 0x1B},
                   {0, 0x08},
                   {0, 0x09},
                   {0, 0x20},
                   {0, 0x01},
                   {0, 0x18},
                   {0, 0x1A}}},
        ParseCase{"9:Up Down Left Right Home End PgUp PgDn Ins Del",
                  {{9, 0},    {0, 0x48}, {0, 0},    {0, 0x50}, {0, 0},    {0, 0x4B}, {0, 0},
                   {0, 0x4D}, {0, 0},    {0, 0x47}, {0, 0},    {0, 0x4F}, {0, 0},    {0, 0x49},
                   {0, 0},    {0, 0x51}, {0, 0},    {0, 0x52}, {0, 0},    {0, 0x53}}},
        ParseCase{"F1 F10 F11 F12 Alt-O alt-x Alt-A",
                  {{0, 0},
                   {0, 0x3B},
                   {0, 0},
                   {0, 0x44},
                   {0, 0},
                   {0, 0x85},
                   {0, 0},
                   {0, 0x86},
                   {0, 0},
                   {0, 0x18},
                   {0, 0},
                   {0, 0x2D},
                   {0, 0},
                   {0, 0x1E}}},
        ParseCase{": 4:: 12:3", {{0, ':'}, {4, ':'}, {12, '3'}}}, ParseCase{"", {}}));

struct ErrorCase {
  const char* text;
  const char* message;  // the start of the error line
};

class KeyScriptRefuses : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(KeyScriptRefuses, WithOneLineNamingFileLineAndToken) {
  try {
    parse_key_script(GetParam().text, "keys.txt");
    FAIL() << "accepted " << GetParam().text;
  } catch (const KeyScriptError& error) {
    const std::string what = error.what();
    EXPECT_EQ(what.rfind(GetParam().message, 0), 0u) << what;
    EXPECT_EQ(what.find('\n'), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Errors, KeyScriptRefuses,
    ::testing::Values(
        ErrorCase{"a\nb\n  Foo", "keys.txt:3: \"Foo\": not a key"},
        ErrorCase{"12", "keys.txt:1: \"12\": not a key"},
        ErrorCase{"5:", "keys.txt:1: \"5:\": not a key"},
        ErrorCase{"\"\"", "keys.txt:1: \"\"\"\": an empty string"},
        ErrorCase{"x \"ab", "keys.txt:1: \"\"ab\": the string is not closed"},
        ErrorCase{"\"ab\"c", "keys.txt:1: \"\"ab\"c\": nothing may follow"},
        ErrorCase{"\"a\\nb\"", "keys.txt:1: \"\"a\\nb\"\": unknown escape"},
        ErrorCase{"\"caf\xc3\xa9\"", "keys.txt:1:"}, ErrorCase{"\xc3\xa9", "keys.txt:1:"},
        ErrorCase{"0x4G", "keys.txt:1: \"0x4G\": not a key"},
        ErrorCase{"Ctrl-1", "keys.txt:1: \"Ctrl-1\": not a key"},
        ErrorCase{"F13", "keys.txt:1: \"F13\": not a key"},
        ErrorCase{"a\n\n0x00", "keys.txt:3: \"0x00\": an extended key's first byte"},
        ErrorCase{"0x00 0x00 0xE0", "keys.txt:1: \"0xE0\": an extended key's first byte"},
        ErrorCase{"Up\n5:0x00", "keys.txt:2: \"5:0x00\": an extended key's first byte"},
        ErrorCase{"99999999999999999999999:a",
                  "keys.txt:1: \"99999999999999999999999:a\": the poll count is too large"}));

TEST(KeyScriptFile, MissingFileIsNamed) {
  try {
    load_key_script("/nonexistent/keys.txt");
    FAIL();
  } catch (const KeyScriptError& error) {
    EXPECT_STREQ(error.what(), "/nonexistent/keys.txt: cannot read the key script");
  }
}

TEST(RecordedKeys, FormatAsTokensThatParseBackToTheSameBytes) {
  struct Key {
    std::uint64_t polls;
    std::uint8_t first, second;
    const char* token;
  };
  const Key keys[] = {
      {0, 'a', 0, "0:a"},
      {17, ' ', 0, "17:Space"},
      {3, 0x0D, 0, "3:Enter"},
      {0, 0x18, 0, "0:Ctrl-X"},
      {0, '#', 0, "0:0x23"},
      {0, '"', 0, "0:0x22"},
      {5, 0x00, 0x48, "5:Up"},
      {0, 0x00, 0x18, "0:Alt-O"},
      {0, 0x00, 0x85, "0:F11"},
      {2, 0xE0, 0x48, "2:0xE0 0:0x48"},
      {0, 0x00, 0x99, "0:0x00 0:0x99"},
      {0, 0x7F, 0, "0:0x7F"},
  };
  for (const Key& k : keys) {
    const std::string token = format_key_event(k.polls, k.first, k.second);
    EXPECT_EQ(token, k.token);
    KeyScript expected = {{k.polls, k.first}};
    if (k.first == 0x00 || k.first == 0xE0) expected.push_back({0, k.second});
    EXPECT_EQ(parse_key_script(token, "recorded"), expected) << token;
  }
}

TEST(RecordedKeys, EveryByteAndEveryScanCodeParsesBackWhateverTheCount) {
  for (const std::uint64_t polls : {std::uint64_t{0}, std::uint64_t{1000000000000},
                                    std::numeric_limits<std::uint64_t>::max()}) {
    for (int code = 0; code < 256; ++code) {
      const auto byte = static_cast<std::uint8_t>(code);
      if (byte == 0x00 || byte == 0xE0) continue;
      const std::string token = format_key_event(polls, byte);
      EXPECT_EQ(parse_key_script(token, "recorded"), (KeyScript{{polls, byte}})) << token;
    }
    for (const std::uint8_t prefix : {std::uint8_t{0x00}, std::uint8_t{0xE0}}) {
      for (int code = 0; code < 256; ++code) {
        const auto scan_code = static_cast<std::uint8_t>(code);
        const std::string token = format_key_event(polls, prefix, scan_code);
        EXPECT_EQ(parse_key_script(token, "recorded"), (KeyScript{{polls, prefix}, {0, scan_code}}))
            << token;
      }
    }
  }
}

}  // namespace
}  // namespace td
