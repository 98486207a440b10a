// SPDX-License-Identifier: GPL-3.0-or-later
// Outside text as messages show it.
#include "platform/message_text.hpp"

#include <gtest/gtest.h>

namespace td {
namespace {

// Pins down how text from outside is turned into something a message can show. A table of cases
// runs shown_text with a cut for each, and one more test runs quoted_token on a short and a very
// long token. Bytes outside printable ASCII must come out as \x and two lower-case hex digits,
// while a backslash already in the text stays single. Text longer than its cut keeps its first
// bytes and ends in three dots.
struct ShownCase {
  std::string text;
  std::size_t cut;
  std::string shown;
};

class ShownText : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownText, EscapesWhatIsNotPrintableAndCutsLongText) {
  EXPECT_EQ(shown_text(GetParam().text, GetParam().cut), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ShownText,
    ::testing::Values(ShownCase{"plain text ~!", no_cut, "plain text ~!"},
                      ShownCase{"\x1b]0;PWNED\x07\x1b[2J", no_cut, "\\x1b]0;PWNED\\x07\\x1b[2J"},
                      ShownCase{std::string("a\0b", 3), no_cut, "a\\x00b"},
                      ShownCase{"line\nbreak\r", no_cut, "line\\x0abreak\\x0d"},
                      ShownCase{"\x7f\x80\xc3\xa9\xff", no_cut, "\\x7f\\x80\\xc3\\xa9\\xff"},
                      ShownCase{"\\x1b stays as it is", no_cut, "\\x1b stays as it is"},
                      ShownCase{std::string(60, 'x'), token_cut, std::string(60, 'x')},
                      ShownCase{std::string(61, 'x'), token_cut, std::string(60, 'x') + "..."},
                      // The cut counts the bytes of the text, not of what shows them.
                      ShownCase{std::string(61, '\x1b'), 2, "\\x1b\\x1b..."},
                      ShownCase{"", token_cut, ""}));

TEST(QuotedToken, IsShownInQuotesAndCut) {
  EXPECT_EQ(quoted_token("Foo"), "\"Foo\"");
  // A mebibyte of bell characters must shrink to 60 escapes of four characters each, with the dots
  // inside the closing quote.
  EXPECT_EQ(
      quoted_token(std::string(1 << 20, '\a')), "\"" + [] {
        std::string sixty;
        for (int i = 0; i < 60; ++i) sixty += "\\x07";
        return sixty;
      }() + "...\"");
}

}  // namespace
}  // namespace td
