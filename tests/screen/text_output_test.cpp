// The message table and the text operations on the pixels.
#include <gtest/gtest.h>

#include "screen/screen.hpp"
#include "screen/text_grid.hpp"

namespace td {
namespace {

// The lengths that every entry must have (105, the opening screen, is free).
constexpr std::uint16_t ExpectedLengths[message_count] = {
    15, 29, 30, 36, 20, 20, 20, 20, 20, 32, 66, 54, 45, 47, 40, 36, 62, 13, 9,   6,  12, 17,
    8,  17, 14, 16, 51, 13, 13, 24, 11, 39, 46, 40, 28, 3,  54, 58, 18, 10, 15,  14, 8,  6,
    3,  9,  14, 5,  14, 11, 7,  10, 12, 8,  8,  8,  5,  26, 36, 23, 3,  3,  3,   3,  3,  3,
    3,  3,  3,  3,  36, 34, 40, 37, 33, 31, 36, 30, 24, 18, 32, 23, 35, 38, 23,  33, 35, 37,
    31, 36, 26, 24, 25, 40, 31, 29, 26, 28, 34, 27, 38, 26, 37, 20, 29, 0,  230, 3};

TEST(MessageTable, EveryEntryHasItsLength) {
  const MessageTable table;
  for (int i = 0; i < message_count; ++i) {
    if (i == msg::opening_screen) continue;
    EXPECT_EQ(table.length(i), ExpectedLengths[i]) << "message " << i;
  }
}

TEST(MessageTable, EntriesFortyTwoAndFiftySixShowCharactersOfTheNumberField) {
  MessageTable table;
  char* field = table.characters(msg::number_field);
  const std::string_view digits = "12345678.90";
  std::copy(digits.begin(), digits.end(), field);
  EXPECT_EQ(table.text(msg::whole_part), "12345678");
  EXPECT_EQ(table.text(msg::share_count), "45678");
}

TEST(MessageTable, OpeningScreenFitsTheGridAndAsksForAKey) {
  const MessageTable table;
  const std::string_view text = table.text(msg::opening_screen);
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
  EXPECT_TRUE(text.ends_with("Press any key to continue."));
}

class TextOnScreen : public ::testing::Test {
 protected:
  TextOnScreen() {
    screen.fill_rect(0, 0, 639, 349, colour::light_cyan, 0xFF);
    screen.text_colour = colour::black;
  }
  std::string row_text(int row) {
    const std::string page = reader.read_page(screen.pages[screen.draw_page]);
    return page.substr(static_cast<std::size_t>(row) * 81, 80);
  }
  Screen screen;
  TextGridReader reader;
};

TEST_F(TextOnScreen, PrintingLeavesTheCursorBehindTheText) {
  screen.print_at(4, 10, 17);  // "PLAYER SCORES"
  EXPECT_EQ(screen.cursor_row, 4);
  EXPECT_EQ(screen.cursor_col, 23);
  EXPECT_EQ(screen.line_start_col, 10);
  EXPECT_EQ(row_text(4).substr(10, 13), "PLAYER SCORES");
}

TEST_F(TextOnScreen, BlankTextsChangeNoPixel) {
  const VideoPage before = screen.pages[0];
  screen.print_at(3, 0, msg::first_name);  // 20 spaces
  EXPECT_EQ(screen.pages[0].planes, before.planes);
  EXPECT_EQ(screen.cursor_col, 20);
}

TEST_F(TextOnScreen, WinnerAnnouncementEndsOnRowTwentyTwoWithAnEmptyRowBefore) {
  screen.print_at(18, 0, msg::winner_announcement);
  EXPECT_EQ(screen.cursor_row, 22);
  EXPECT_EQ(screen.cursor_col, 31);
  EXPECT_EQ(row_text(21), std::string(80, ' '));
  EXPECT_EQ(row_text(22).substr(0, 31), "           Congratulations to: ");
}

TEST_F(TextOnScreen, LineBreaksReturnToTheColumnWhereTheTextBegan) {
  screen.print_at(2, 9, msg::opening_screen);
  // The opening text's first line is empty; its title stands on the next.
  EXPECT_EQ(row_text(2), std::string(80, ' '));
  EXPECT_NE(row_text(3).find("T I C K E R"), std::string::npos);
  EXPECT_EQ(row_text(3).find_first_not_of(' '), 9u + 26u);
}

TEST_F(TextOnScreen, TheZeroByteIsABlankCellThatAdvancesTheCursor) {
  screen.print_at(5, 0, 50);  // " - \0.00"
  EXPECT_EQ(screen.cursor_col, 7);
  EXPECT_EQ(row_text(5).substr(0, 7), " -  .00");
}

TEST_F(TextOnScreen, PrintingTwiceInTwoColoursShowsTheLaterOnTop) {
  screen.print_at(6, 0, 19);  // "2. Oil"
  screen.text_colour = colour::white;
  screen.print_at(6, 0, 19);
  const CellReading cell = reader.read_cell(screen.pages[0], 6, 3);
  EXPECT_EQ(cell.character, 'O');
  EXPECT_EQ(cell.colour, colour::white);
}

TEST_F(TextOnScreen, EchoingTheBlockInTheBackgroundErasesACellAndASpaceErasesNothing) {
  screen.input_row = 7;
  screen.input_col = 12;
  screen.echo_char('Q');
  EXPECT_EQ(screen.cursor_row, 7);
  EXPECT_EQ(screen.cursor_col, 12);
  screen.echo_char(' ');
  EXPECT_EQ(row_text(7)[12], 'Q');
  screen.text_colour = colour::light_cyan;
  screen.echo_char(solid_block_code);
  for (int y = 7 * 14; y < 8 * 14; ++y) {
    for (int x = 96; x < 104; ++x) ASSERT_EQ(screen.pages[0].pixel(x, y), colour::light_cyan);
  }
}

TEST_F(TextOnScreen, DrawingIntoPageOneLeavesPageZeroAlone) {
  const VideoPage before = screen.pages[0];
  screen.draw_page = 1;
  screen.text_colour = colour::white;
  screen.print_at(0, 0, msg::title);
  EXPECT_EQ(screen.pages[0].planes, before.planes);
  EXPECT_NE(screen.pages[1].planes, VideoPage{}.planes);
}

}  // namespace
}  // namespace td
