// SPDX-License-Identifier: GPL-3.0-or-later
// Reading key scripts, and writing recorded keys back as script tokens.
#include "platform/key_script.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <limits>

#include "support/run_game.hpp"

namespace td {
namespace {

using testing::read_file;
using testing::TempDir;

// One script and the events it must give. Each event pairs a poll count with one byte, so a key of
// two bytes stands here as two events.
struct ParseCase {
  const char* text;
  KeyScript events;
};

class KeyScriptParses : public ::testing::TestWithParam<ParseCase> {};

// Compares the whole script, so a missing event, an extra one, a wrong order or a wrong count all
// fail. The name "keys.txt" plays no part in the result; it is there for the error line.
TEST_P(KeyScriptParses, IntoItsEvents) {
  EXPECT_EQ(parse_key_script(GetParam().text, "keys.txt"), GetParam().events);
}

// A count before a token belongs to the token's first byte alone, and the bytes after it get 0:
// 40:"Bo" gives {40, 'B'} and {0, 'o'}. Named extended keys give a 0 byte and then a scan code, so
// 9:Up is {9, 0} and {0, 0x48}. Key names and the 0x mark are read in either case. A colon counts
// as a separator only after digits and before a key: ":" is the colon key itself, "4::" is that
// key with a count of 4.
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

// A script that must be refused, with as much of the refusal as the test holds it to.
struct ErrorCase {
  const char* text;
  const char* message;  // the start of the error line
};

class KeyScriptRefuses : public ::testing::TestWithParam<ErrorCase> {};

// FAIL leaves the test function, so reaching it means that the parser accepted the text; an error
// of another type than KeyScriptError is not caught here and fails the test too.
TEST_P(KeyScriptRefuses, WithOneLineNamingFileLineAndToken) {
  try {
    parse_key_script(GetParam().text, "keys.txt");
    FAIL() << "accepted " << GetParam().text;
  } catch (const KeyScriptError& error) {
    const std::string what = error.what();
    // rfind from position 0 matches only at the very start, so the table may leave out the advice
    // that ends a message.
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
        ErrorCase{"x \"ab\ny", "keys.txt:1: \"\"ab\": the string is not closed"},
        ErrorCase{"\"a b\n\"", "keys.txt:1: \"\"a b\": the string is not closed"},
        ErrorCase{"\"ab\\\ncd", "keys.txt:1: \"\"ab\\\": the string is not closed"},
        ErrorCase{"\"ab\\", "keys.txt:1: \"\"ab\\\": the string is not closed"},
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

// Errors quote outside bytes escaped and tokens cut short: nothing from a
// script reaches the terminal raw, and a message is always one short line.
struct QuotedCase {
  // Becomes the end of the test's name through the lambda below the table, so it must be unique
  // and hold only letters, digits and underscores.
  const char* name;
  // A std::string and not a C string, because one case has a NUL in the middle of its script.
  std::string text;
  // Given for each case because the file's name is quoted in the message as well and needs the
  // same escaping.
  std::string file_name;
  std::string message;  // the whole error line
};

class KeyScriptErrorQuotes : public ::testing::TestWithParam<QuotedCase> {};

TEST_P(KeyScriptErrorQuotes, OutsideBytesEscapedAndTokensCut) {
  try {
    parse_key_script(GetParam().text, GetParam().file_name);
    FAIL() << "accepted";
  } catch (const KeyScriptError& error) {
    const std::string what = error.what();
    EXPECT_EQ(what, GetParam().message);
    EXPECT_EQ(std::strlen(error.what()), what.size()) << "a NUL cuts the message short";
    for (const char c : what) {
      // Holds whether char is signed or not: a byte from 0x80 up is negative and fails the first
      // comparison, or is above 0x7F and fails the second.
      EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "raw byte " << static_cast<int>(c) << " in " << what;
    }
  }
}

// The full reason for a token that is no key, shared by the tests below that compare whole
// messages. A change of the parser's wording has to be made here too.
const std::string not_a_key = "not a key: use one character, a \"string\", 0xHH or a key name";

// The cut is at 60 bytes of the token, counted before escaping: 60 letters stand whole, a longer
// token gets its first 60 and then "...". In long_string the opening quote is one of the 60, which
// leaves 59 letters. A backslash from the script is shown as it is, so a backslash and an escape
// byte come out as \\x1b.
INSTANTIATE_TEST_SUITE_P(
    Messages, KeyScriptErrorQuotes,
    ::testing::Values(
        QuotedCase{"terminal_sequences", "a \x1b]0;PWNED\x07\x1b[2J b", "keys.txt",
                   "keys.txt:1: \"\\x1b]0;PWNED\\x07\\x1b[2J\": " + not_a_key},
        QuotedCase{"nul", std::string("a \0b c", 6), "keys.txt",
                   "keys.txt:1: \"\\x00b\": " + not_a_key},
        QuotedCase{"megabyte_token", std::string(1 << 20, 'A'), "keys.txt",
                   "keys.txt:1: \"" + std::string(60, 'A') + "...\": " + not_a_key},
        QuotedCase{"token_of_sixty", std::string(60, 'A'), "keys.txt",
                   "keys.txt:1: \"" + std::string(60, 'A') + "\": " + not_a_key},
        QuotedCase{"megabyte_count", std::string(1 << 20, '9') + ":a", "keys.txt",
                   "keys.txt:1: \"" + std::string(60, '9') + "...\": the poll count is too large"},
        QuotedCase{"long_string", "\"" + std::string(100000, 'a') + "\x01\"", "keys.txt",
                   "keys.txt:1: \"\"" + std::string(59, 'a') +
                       "...\": only printable ASCII may stand in a string"},
        QuotedCase{"escaped_control", "\"a\\\x1b\"", "keys.txt",
                   "keys.txt:1: \"\"a\\\\x1b\"\": unknown escape \\\\x1b"},
        QuotedCase{"string_broken_by_a_line_end", "\"ab\ncd e\"", "keys.txt",
                   "keys.txt:1: \"\"ab\": the string is not closed"},
        QuotedCase{"file_name", "Foo", "k\x1b[2J\n.txt",
                   "k\\x1b[2J\\x0a.txt:1: \"Foo\": " + not_a_key}),
    [](const auto& test) { return std::string(test.param.name); });

// A script read from a file, a pipe or a device, in pieces, is the script
// parsed from its text, wherever the pieces break it.
TEST(KeyScriptStream, ReadInPiecesIsTheScriptOfItsText) {
  TempDir dir;
  const std::vector<std::string> tokens = {"1:a",      "12345:Enter",   "0x1B", "\"Ann Bo\"",
                                           "7:Up",     "# a comment\n", "\n",   "  \t",
                                           "99:\"x\"", "0:0x00 0:0x99", "F12",  "3::"};
  std::string text;
  // The step visits every value from 0 to 100 but 50 before it repeats (0, 3, 24, 70, 89, ...), so
  // all the tokens turn up, in a mixed order that is the same on each run. Over 300,000 bytes span
  // several pieces of 64 KB.
  for (std::size_t i = 0; text.size() < 300'000; i = (i * 7 + 3) % 101) {
    text += tokens[i % tokens.size()] + (i % 3 == 0 ? "\n" : " ");
  }
  EXPECT_EQ(load_key_script(dir.write("long.keys", text).string()),
            parse_key_script(text, "long.keys"));
}

TEST(KeyScriptStream, TokensAcrossThePiecesReadAsOneToken) {
  TempDir dir;
  // A poll count's colon and the key after it, a key name and a string with
  // a space in it on either side of the place where one piece of 64 KB ends
  // and the next begins.
  for (std::size_t spaces = 65530; spaces < 65540; ++spaces) {
    const std::string padding(spaces, ' ');
    EXPECT_EQ(load_key_script(dir.write("k.keys", padding + "25:a 5:Up").string()),
              (KeyScript{{25, 'a'}, {5, 0x00}, {0, 0x48}}))
        << spaces;
    EXPECT_EQ(load_key_script(dir.write("k.keys", padding + "Enter 3:\"A b\"").string()),
              (KeyScript{{0, 0x0D}, {3, 'A'}, {0, ' '}, {0, 'b'}}))
        << spaces;
    // The opposite case: a count followed by a space has no key, and a piece that ends just after
    // the colon must not make the reader join the two.
    try {
      load_key_script(dir.write("k.keys", padding + "25: a").string());
      FAIL() << spaces;
    } catch (const KeyScriptError& error) {
      EXPECT_EQ(error.what(), (dir.path() / "k.keys").string() + ":1: \"25:\": " + not_a_key)
          << spaces;
    }
  }
}

TEST(KeyScriptStream, APipeIsReadAsAFileIs) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string text = "120:2 \"Ab\" Enter";
  // The text is far smaller than a pipe's buffer, so this write returns although nobody is reading
  // yet. Closing the write end afterwards is what lets the reader see an end; otherwise it would
  // wait for more.
  ASSERT_EQ(::write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(ends[1]);
  // Names the read end by a path, since load_key_script takes no descriptor. That end must stay
  // open until the script is loaded.
  const std::string path = "/dev/fd/" + std::to_string(ends[0]);
  EXPECT_EQ(load_key_script(path), parse_key_script(text, path));
  ::close(ends[0]);
}

// For text of several characters, such as an escaped byte, which std::string's own count and
// character constructor cannot repeat.
std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// A path that cannot be loaded and the whole message expected for it.
struct UnreadableCase {
  const char* name;
  std::string path;
  std::string message;
};

class KeyScriptFileRefused : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(KeyScriptFileRefused, WithItsNameAndWhy) {
  try {
    load_key_script(GetParam().path);
    FAIL();
  } catch (const KeyScriptError& error) {
    EXPECT_EQ(error.what(), GetParam().message);
  }
}

// The first two fail before any text is read, so their messages have no line number. /dev/zero
// gives NULs without end and without a space or line end, so the token has to be refused while it
// is still going on. Its quote is 60 bytes, each shown as four characters.
INSTANTIATE_TEST_SUITE_P(
    Files, KeyScriptFileRefused,
    ::testing::Values(UnreadableCase{"missing", "/nonexistent/keys.txt",
                                     "/nonexistent/keys.txt: cannot read the key script: No such "
                                     "file or directory"},
                      UnreadableCase{"directory", "/", "/: is a directory, not a key script"},
                      UnreadableCase{
                          "endless_device", "/dev/zero",
                          "/dev/zero:1: \"" + repeated("\\x00", 60) + "...\": " + not_a_key}),
    [](const auto& test) { return std::string(test.param.name); });

// A sparse file: as large as it says, without the disk.
std::filesystem::path sparse_comment(const TempDir& dir, std::uint64_t size) {
  const auto path = dir.write("sparse.keys", "#");
  std::filesystem::resize_file(path, size);
  return path;
}

// The limit itself is still allowed: one byte more is refused, exactly key_script_limit bytes load
// as an empty script.
TEST(KeyScriptFile, LargerThanTheLimitIsRefusedByItsSize) {
  TempDir dir;
  const auto path = sparse_comment(dir, key_script_limit + 1);
  try {
    load_key_script(path.string());
    FAIL();
  } catch (const KeyScriptError& error) {
    EXPECT_EQ(error.what(), path.string() + ": the key script is larger than 64 MB");
  }
  EXPECT_EQ(load_key_script(sparse_comment(dir, key_script_limit).string()), KeyScript{});
}

// A saved run's history: a last line written in part is left out; an error
// in any line before it is still an error.
struct HistoryCase {
  const char* name;
  std::string text;
  KeyScript keys;
  // Whether the reader must report that it left out an unfinished last line.
  bool cut_off;
  // The comment lines handed to the callback, in order, with their # but without the line end.
  std::vector<std::string> comments;
};

class HistoryReading : public ::testing::TestWithParam<HistoryCase> {};

TEST_P(HistoryReading, LeavesOutALastLineWrittenInPart) {
  TempDir dir;
  std::vector<std::string> comments;
  // The true asks for an unfinished last line to be dropped instead of read. The callback copies
  // each comment, so the comparison below does not depend on how long the view lasts.
  const LoadedKeyScript read =
      read_key_script(dir.write("run.keys", GetParam().text).string(),
                      {true, [&](std::string_view comment) { comments.emplace_back(comment); }});
  EXPECT_EQ(read.keys, GetParam().keys);
  EXPECT_EQ(read.cut_off, GetParam().cut_off);
  EXPECT_EQ(comments, GetParam().comments);
}

// What decides is the missing line end, not whether the rest can be read: a final "1" is a key by
// itself but may be the start of "12:0x1B", so it is dropped. The line goes as a whole, the
// finished 0x00 of a half-written pair included, and so does a comment on it. A comment is
// reported only when its # is the first character of the line.
INSTANTIATE_TEST_SUITE_P(
    Histories, HistoryReading,
    ::testing::Values(
        HistoryCase{"whole", "# run\n5:y\n", {{5, 'y'}}, false, {"# run"}},
        HistoryCase{"cut_inside_a_key", "5:y\n12:0x1", {{5, 'y'}}, true, {}},
        HistoryCase{"cut_to_a_key_of_its_own", "5:y\n1", {{5, 'y'}}, true, {}},
        HistoryCase{"cut_inside_a_string", "5:y\n0:\"ab", {{5, 'y'}}, true, {}},
        HistoryCase{"cut_inside_an_extended_key", "5:y\n0:0x00 0:0x4", {{5, 'y'}}, true, {}},
        HistoryCase{
            "cut_inside_a_comment", "# game 1\n5:y\n# game 2 fr", {{5, 'y'}}, true, {"# game 1"}},
        HistoryCase{"comments_within_lines_are_not_lines",
                    "5:y # game 9\n  # game 8\n",
                    {{5, 'y'}},
                    false,
                    {}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(HistoryReading, AnErrorBeforeTheLastLineIsAnError) {
  TempDir dir;
  const auto path = dir.write("run.keys", "5:y\nFoo\n6:z");
  try {
    read_key_script(path.string(), {true, nullptr});
    FAIL();
  } catch (const KeyScriptError& error) {
    EXPECT_EQ(error.what(), path.string() + ":2: \"Foo\": " + not_a_key);
  }
}

TEST(RecordedKeys, FormatAsTokensThatParseBackToTheSameBytes) {
  struct Key {
    std::uint64_t polls;
    // The second byte counts only when the first is 0x00 or 0xE0; for other keys it is 0 and must
    // leave no trace in the token.
    std::uint8_t first, second;
    const char* token;
  };
  // A # or a double quote is written in hex because, bare, it would start a comment or a string
  // when read back. A pair without a key name becomes two tokens, the second with a count of 0:
  // 0xE0 0x48 gives "2:0xE0 0:0x48", while 0x00 0x48 is simply Up.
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
    // The polls were all counted before the first byte, so the second is expected with 0.
    if (k.first == 0x00 || k.first == 0xE0) expected.push_back({0, k.second});
    EXPECT_EQ(parse_key_script(token, "recorded"), expected) << token;
  }
}

TEST(RecordedKeys, EveryByteAndEveryScanCodeParsesBackWhateverTheCount) {
  for (const std::uint64_t polls : {std::uint64_t{0}, std::uint64_t{1000000000000},
                                    std::numeric_limits<std::uint64_t>::max()}) {
    // An int, because an 8-bit counter would wrap to 0 after 255 and the loop would never end.
    for (int code = 0; code < 256; ++code) {
      const auto byte = static_cast<std::uint8_t>(code);
      // These two cannot stand alone in a script; the loop below tries them with every second
      // byte.
      if (byte == 0x00 || byte == 0xE0) continue;
      const std::string token = format_key_event(polls, byte);
      EXPECT_EQ(parse_key_script(token, "recorded"), (KeyScript{{polls, byte}})) << token;
    }
    for (const std::uint8_t prefix : {std::uint8_t{0x00}, std::uint8_t{0xE0}}) {
      // Includes 0x00 and 0xE0 as the second byte, which must be read as the end of the pair and
      // not as the start of another.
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
