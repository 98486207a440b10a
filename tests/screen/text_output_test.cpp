// SPDX-License-Identifier: GPL-3.0-or-later
// The game's fixed texts and the text operations on the pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "screen/messages.hpp"
#include "screen/screen.hpp"
#include "screen/text_grid.hpp"

namespace td {
namespace {

// The length of every fixed text: where a prompt leaves the cursor, how far
// a heading reaches and how much of a padded text is blank all hang on it.
struct LengthCase {
  Message message;
  std::size_t length;
};

constexpr LengthCase message_lengths[] = {
    {Message::title, 15},
    {Message::player_count_prompt, 29},
    {Message::names_prompt, 30},
    {Message::computer_question, 36},
    {Message::computer_name, 20},  // padded to a name's twenty cells
    {Message::illegal_number, 32},
    {Message::illegal_character, 66},
    {Message::name_too_long, 54},
    {Message::must_have_name, 45},
    {Message::proceed_with_title, 47},
    {Message::must_be_yes_or_no, 40},
    {Message::proceed_with_game, 36},
    {Message::scoreboard_headings, 62},
    {Message::scoreboard_title, 13},
    {Message::metals_choice, 9},
    {Message::oil_choice, 6},
    {Message::utilities_choice, 12},
    {Message::transportation_choice, 17},
    {Message::bonds_choice, 8},
    {Message::housing_market_choice, 17},
    {Message::industrials_choice, 14},
    {Message::portfolio_title, 16},
    {Message::portfolio_headings, 51},
    {Message::market_value_label, 13},
    {Message::cash_on_hand_label, 13},
    {Message::action_prompt, 24},
    {Message::buy_area_prompt, 39},
    {Message::buy_quantity_prompt, 37},  // the maximum is printed after it
    {Message::sell_area_prompt, 40},
    {Message::sell_quantity_prompt, 28},
    {Message::not_enough_money, 54},
    {Message::not_enough_shares, 58},
    {Message::session_title, 18},
    {Message::dividends_heading, 10},
    {Message::gainers_heading, 15},
    {Message::losers_heading, 14},
    {Message::metals, 6},
    {Message::oil, 3},
    {Message::utilities, 9},
    {Message::transportation, 14},
    {Message::bonds, 5},
    {Message::housing_market, 14},
    {Message::industrials, 11},
    {Message::dividend_prefix, 3},  // the amounts are printed after the prefixes
    {Message::rise_prefix, 6},
    {Message::drop_prefix, 8},
    {Message::computer_sells, 8},
    {Message::shares_word, 8},
    {Message::computer_buys, 8},
    {Message::press_any_key, 26},
    {Message::newspaper_motto, 36},
    {Message::newspaper_tagline, 23},
    {Message::winner_announcement, 230},
};

TEST(Messages, EveryTextHasItsLength) {
  for (const LengthCase& c : message_lengths) {
    EXPECT_EQ(text_of(c.message).size(), c.length)
        << "message " << static_cast<int>(c.message) << " \"" << text_of(c.message) << "\"";
  }
}

// The areas by number, as the portfolio lists them and as the listings name them.
TEST(Messages, AreasByNumber) {
  constexpr std::string_view names[] = {
      "Metals", "Oil", "Utilities", "Transportation", "Bonds", "Housing Market", "Industrials"};
  for (int area = 1; area <= 7; ++area) {
    const std::string_view name = names[area - 1];
    EXPECT_EQ(text_of(area_name(area)), name) << "area " << area;
    EXPECT_EQ(text_of(area_choice(area)), std::to_string(area) + ". " + std::string(name))
        << "area " << area;
  }
}

TEST(Messages, OpeningScreenFitsTheGridAndAsksForAKey) {
  const std::string_view text = text_of(Message::opening_screen);
  int lines = 1;
  std::size_t line_length = 0;
  std::size_t longest = 0;
  for (const char c : text) {
    if (c == '\n') {
      ++lines;
    } else if (c == '\r') {
      line_length = 0;
    } else {
      longest = std::max(longest, ++line_length);
    }
  }
  EXPECT_LE(lines, 25);
  EXPECT_LE(longest, 80u);
  EXPECT_TRUE(text.ends_with("Press any key to continue.")) << text;
}

class TextOnScreen : public ::testing::Test {
 protected:
  TextOnScreen() { screen.fill_rect(0, 0, 639, 349, colour::light_cyan, 0xFF); }
  std::string row_text(int row) const {
    const std::string page = reader.read_page(screen.pages[static_cast<std::size_t>(row_page)]);
    return page.substr(static_cast<std::size_t>(row) * 81, 80);
  }
  Screen screen;
  TextGridReader reader;
  int row_page = 0;
};

TEST_F(TextOnScreen, PrintingReturnsTheCellBehindTheText) {
  const Cell after = screen.print({4, 10}, Message::scoreboard_title, colour::black);
  EXPECT_EQ(after, (Cell{4, 23}));
  EXPECT_EQ(row_text(4).substr(10, 13), "PLAYER SCORES");
  EXPECT_EQ(reader.read_cell(screen.pages[0], 4, 10).colour, colour::black);
  // A text that continues the line goes where the first one ended.
  screen.print(after, Message::dividend_prefix, colour::black);
  EXPECT_EQ(row_text(4).substr(10, 16), "PLAYER SCORES - ");
}

// Blank characters (spaces, and the zero byte, whose glyph is empty) draw no
// pixel but still take up their cell.
TEST_F(TextOnScreen, BlankTextsChangeNoPixel) {
  struct BlankCase {
    const char* name;
    std::string_view text;
  };
  const BlankCase cases[] = {
      {"twenty spaces", "                    "},
      {"zero bytes", std::string_view("\0\0\0", 3)},
      {"codes past the font", "\x7f\x80\xff"},
  };
  for (const BlankCase& c : cases) {
    const VideoPage before = screen.pages[0];
    const Cell after = screen.print({3, 5}, c.text, colour::black);
    EXPECT_EQ(screen.pages[0].planes, before.planes) << c.name;
    EXPECT_EQ(after, (Cell{3, 5 + static_cast<int>(c.text.size())})) << c.name;
  }
}

TEST_F(TextOnScreen, TheZeroByteIsABlankCellBetweenCharacters) {
  const Cell after = screen.print({5, 0}, std::string_view(" - \0.00", 7), colour::black);
  EXPECT_EQ(after, (Cell{5, 7}));
  EXPECT_EQ(row_text(5).substr(0, 8), " -  .00 ");
}

TEST_F(TextOnScreen, WinnerAnnouncementEndsOnRowTwentyTwoWithAnEmptyRowBefore) {
  const Cell after = screen.print({18, 0}, Message::winner_announcement, colour::black);
  EXPECT_EQ(after, (Cell{22, 31}));
  EXPECT_EQ(row_text(18).substr(0, 24), "           A player has ");
  EXPECT_EQ(row_text(21), std::string(80, ' '));
  EXPECT_EQ(row_text(22).substr(0, 31), "           Congratulations to: ");
}

TEST_F(TextOnScreen, LineBreaksReturnToTheColumnWhereTheTextBegan) {
  const Cell after = screen.print({2, 9}, Message::opening_screen, colour::black);
  // The opening text's first line is empty; its title stands on the next.
  EXPECT_EQ(row_text(2), std::string(80, ' '));
  EXPECT_NE(row_text(3).find("T I C K E R"), std::string::npos);
  EXPECT_EQ(row_text(3).find_first_not_of(' '), 9u + 26u);
  // Its last line, "Press any key to continue." 22 columns in, ends the text.
  EXPECT_EQ(row_text(after.row).find("Press any key"), 9u + 22u);
  EXPECT_EQ(after.column, 9 + 22 + 26);
}

TEST_F(TextOnScreen, PrintingTwiceInTwoColoursShowsTheLaterOnTop) {
  screen.print({6, 0}, Message::oil_choice, colour::black);
  screen.print({6, 0}, Message::oil_choice, colour::white);
  const CellReading cell = reader.read_cell(screen.pages[0], 6, 3);
  EXPECT_EQ(cell.character, 'O');
  EXPECT_EQ(cell.colour, colour::white);
}

TEST_F(TextOnScreen, TheBlockInTheBackgroundErasesACellAndASpaceErasesNothing) {
  screen.draw_char({7, 11}, 'P', colour::black);
  screen.draw_char({7, 12}, 'Q', colour::black);
  screen.draw_char({7, 13}, 'R', colour::black);
  screen.draw_char({7, 12}, ' ', colour::black);
  EXPECT_EQ(row_text(7).substr(11, 3), "PQR");
  screen.erase_cell({7, 12});
  for (int y = 7 * 14; y < 8 * 14; ++y) {
    for (int x = 96; x < 104; ++x) {
      ASSERT_EQ(screen.pages[0].pixel(x, y), colour::light_cyan) << x << "," << y;
    }
  }
  // Only that cell: its neighbours keep their characters.
  EXPECT_EQ(row_text(7).substr(11, 3), "P R");
}

TEST_F(TextOnScreen, DrawingIntoPageOneLeavesPageZeroAlone) {
  const VideoPage before = screen.pages[0];
  screen.draw_page = 1;
  screen.print({0, 0}, Message::title, colour::white);
  EXPECT_EQ(screen.pages[0].planes, before.planes);
  row_page = 1;
  EXPECT_EQ(row_text(0).substr(0, 16), "TICKERTAPE DUEL ");
}

}  // namespace
}  // namespace td
