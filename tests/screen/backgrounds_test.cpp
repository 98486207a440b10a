// SPDX-License-Identifier: GPL-3.0-or-later
// The backgrounds, the frame and the portfolio erasers, pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "screen/screen.hpp"
#include "screen/text_grid.hpp"

namespace td {
namespace {

TEST(Backgrounds, PlainBackgroundHasTitleBarBandAndLightCyan) {
  Screen screen;
  screen.draw_plain_background();
  const VideoPage& page = screen.pages[0];
  for (int y = 0; y < screen_height; ++y) {
    // The title bar takes 15 pixel rows, one more than a 14-row text cell, so both it and the
    // 14-row band below it (15 to 28) end one pixel row past the text grid.
    const std::uint8_t expected = y <= 14   ? colour::blue
                                  : y <= 28 ? colour::light_red
                                            : colour::light_cyan;
    // Columns 0 and 79 hold no text on any row.
    ASSERT_EQ(page.pixel(0, y), expected) << "row " << y;
    ASSERT_EQ(page.pixel(639, y), expected) << "row " << y;
  }
  const TextGridReader reader;
  EXPECT_EQ(reader.read_page(page).substr(0, 80),
            std::string(32, ' ') + "TICKERTAPE DUEL" + std::string(33, ' '));
  EXPECT_EQ(reader.read_cell(page, 0, 32).colour, colour::white);
  // The title's pixels stay within row 0 and columns 32-46.
  for (int y = 0; y < 15; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (page.pixel(x, y) == colour::white) {
        // Cells are 8 pixels wide, so columns 32 to 46 run from x = 256 (32 * 8) up to, but not
        // including, 376 (47 * 8). Pixel row 14 is scanned as well because it belongs to the bar
        // but must hold no text.
        ASSERT_TRUE(x >= 256 && x < 376 && y < 14) << "title pixel at " << x << "," << y;
      }
    }
  }
}

TEST(Backgrounds, SceneBackgroundHasTitleBarSkyAndGround) {
  Screen screen;
  screen.draw_scene_background();
  for (int y = 0; y < screen_height; ++y) {
    const std::uint8_t expected = y <= 14    ? colour::blue
                                  : y <= 144 ? colour::light_blue
                                             : colour::light_grey;
    // x = 5 lies in text column 0, clear of the title, so only the background is sampled.
    ASSERT_EQ(screen.pages[0].pixel(5, y), expected) << "row " << y;
  }
  const TextGridReader reader;
  EXPECT_EQ(reader.read_page(screen.pages[0]).substr(0, 80),
            std::string(32, ' ') + "TICKERTAPE DUEL" + std::string(33, ' '));
}

// The black pixel rows of the frame, seen along one column.
std::vector<int> black_rows_at(const VideoPage& page, int x) {
  std::vector<int> rows;
  for (int y = 0; y < screen_height; ++y) {
    if (page.pixel(x, y) == colour::black) rows.push_back(y);
  }
  return rows;
}

TEST(Frame, ScoreboardFrameForOnePlayer) {
  Screen screen;
  screen.draw_plain_background();
  // The corners are text cells as row and column. Row 4 starts at y = 56 and its band sits 6
  // pixels lower, at 62; the rule is two text rows further down, at 90. The right column is
  // exclusive: 72 * 8 = 576, so the frame ends at x = 575.
  screen.draw_frame({4, 7}, {8, 72});
  std::vector<int> expected;
  for (int y = 62; y <= 65; ++y) expected.push_back(y);    // top band
  for (int y = 90; y <= 93; ++y) expected.push_back(y);    // heading rule
  for (int y = 118; y <= 121; ++y) expected.push_back(y);  // bottom band
  EXPECT_EQ(black_rows_at(screen.pages[0], 300), expected);
  // Left band from x = 56 to 60, right band from 571 to 575.
  for (int x = 50; x < 70; ++x)
    EXPECT_EQ(screen.pages[0].pixel(x, 100) == colour::black, x >= 56 && x <= 60) << x;
  // Row 100 lies between the heading rule and the bottom band, so any black found here belongs to
  // a side band.
  for (int x = 565; x < 585; ++x)
    EXPECT_EQ(screen.pages[0].pixel(x, 100) == colour::black, x >= 571 && x <= 575) << x;
}

TEST(Frame, PortfolioFrameSpan) {
  Screen screen;
  screen.draw_plain_background();
  screen.draw_frame({4, 13}, {14, 67});
  // The limits start outside the screen, so a frame that drew nothing fails the checks below. The
  // scan begins at row 29, under the title bar and the band.
  int min_x = 640, max_x = -1, min_y = 350, max_y = -1;
  for (int y = 29; y < screen_height; ++y) {
    for (int x = 0; x < screen_width; ++x) {
      if (screen.pages[0].pixel(x, y) != colour::black) continue;
      min_x = std::min(min_x, x);
      max_x = std::max(max_x, x);
      min_y = std::min(min_y, y);
      max_y = std::max(max_y, y);
    }
  }
  EXPECT_EQ(min_x, 104);
  EXPECT_EQ(max_x, 535);
  EXPECT_EQ(min_y, 62);
  EXPECT_EQ(max_y, 205);
}

// The portfolio's three erasers together turn exactly the holdings columns,
// the totals and the dialogue lines light cyan, and nothing else.
TEST(PortfolioErasers, TurnExactlyTheirThreeAreasLightCyan) {
  Screen screen;
  // Starting from a black page makes a stray eraser pixel visible anywhere, not just near the
  // three areas.
  screen.fill_rect(0, 0, 639, 349, colour::black, 0xFF);
  screen.fill(Rectangle::portfolio_holdings);
  screen.fill(Rectangle::portfolio_totals);
  screen.fill(Rectangle::portfolio_dialogue);
  for (int y = 0; y < screen_height; ++y) {
    const int row = y / 14;
    for (int x = 0; x < screen_width; ++x) {
      const int col = x / 8;
      // In pixels, the holdings are x 368-527 and y 98-195, the totals x 232-319 and y 224-251,
      // and the dialogue the full width at y 266-321.
      const bool cleared = (row >= 7 && row <= 13 && col >= 46 && col <= 65) ||
                           (row >= 16 && row <= 17 && col >= 29 && col <= 39) ||
                           (row >= 19 && row <= 22);
      ASSERT_EQ(screen.pages[0].pixel(x, y), cleared ? colour::light_cyan : colour::black)
          << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace td
