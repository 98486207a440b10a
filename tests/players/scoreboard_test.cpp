// SPDX-License-Identifier: GPL-3.0-or-later
// The scoreboard of a round and the winner announcement, drawn in-process
// from a prepared game state and read back as text.
#include "players/scoreboard.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control/console.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/key_script.hpp"
#include "platform/scripted_keys.hpp"
#include "players/new_game_setup.hpp"
#include "support/fake_platform.hpp"
#include "support/round_harness.hpp"

namespace td::testing {
namespace {

using Lines = std::vector<std::string>;

// Areas count from 1, while the bench's price list counts from 0, so its first entry prices
// Metals, the second Oil and the third Utilities.
constexpr int metals = 1;
constexpr int oil = 2;
constexpr int utilities = 3;

// What one slot holds before the drawing. Slots 0 to 3 are the players and slot 4 is the computer,
// whose stored name stays empty although the board lists it as "Computer".
struct SlotSetup {
  const char* name;  // nullptr for the computer's slot
  MoneyAmount cash;
  std::vector<std::pair<int, int>> shares;  // (area, count)
};

// A console with its trace recorded and the state of a round in progress;
// the scoreboard is drawn into page 1 while page 0 is displayed, as in the
// round loop.
struct ScoreboardBench {
  // Starts from a new game and overwrites only what the case names. An area without a listed price
  // therefore keeps $10.00, and a slot without a setup keeps its $5,000.00 and no shares. A share
  // count is split into thousands and the rest: 1234 becomes 1 and 234.
  ScoreboardBench(const std::string& script, int player_count, bool computer_plays,
                  const std::vector<MoneyAmount>& prices,
                  const std::vector<std::pair<int, SlotSetup>>& slots)
      : keys(headless, parse_key_script(script, "test")), console(keys, &trace) {
    state = new_game_state(console.counters);
    state.player_count = player_count;
    state.computer_plays = computer_plays;
    // Set so that the Esc test can see the flag fall back to false.
    console.players_counted = true;
    for (std::size_t area = 0; area < prices.size(); ++area) state.prices[area] = prices[area];
    for (const auto& [slot, setup] : slots) {
      if (setup.name) state.names[static_cast<std::size_t>(slot)] = setup.name;
      state.cash[static_cast<std::size_t>(slot)] = setup.cash;
      for (const auto& [area, count] : setup.shares) {
        state.holding(slot, area) = {static_cast<std::uint16_t>(count / 1000),
                                     static_cast<std::uint16_t>(count % 1000), 0};
      }
    }
    console.screen.draw_page = 1;
  }

  // Shows the scoreboard; true when it restarted the program.
  bool show() {
    // The exception ends only the drawing. The state, the trace and the pages belong to the bench,
    // so a test can still read winner_slot or the announcement after a restart.
    try {
      show_scoreboard(console, state);
    } catch (const Restart&) {
      return true;
    }
    return false;
  }

  // The order matters, since members are built from top to bottom: keys is handed headless, and
  // console is handed keys and the address of trace, so each has to come after what it is given.
  HeadlessPlatform headless;
  ScriptedKeys keys;
  TraceRecorder trace;
  Console console;
  GameState state;
};

// The lowest pixel row of the frame's left band.
int frame_bottom_pixel(const VideoPage& page) {
  // Stays -1 when the column has no black pixel, which no expected row can equal. Otherwise the
  // last black row met wins, because the scan runs downwards.
  int bottom = -1;
  for (int y = 0; y < screen_height; ++y) {
    if (page.pixel(58, y) == colour::black) bottom = y;
  }
  return bottom;
}

// The columns exactly as printed, padding included: 20 characters for the name, 8 for the equities
// and 11 each for cash and total. With the gaps between them they fill the 64 columns that the
// test compares.
struct Listed {
  std::string name, equities, cash, total;
};

// The frame's bottom row follows from the number of lines, 6 + 2 * lines: row 8 for one line and
// row 16 for five.
struct ScoreboardCase {
  const char* label;
  int player_count;
  bool computer_plays;
  std::vector<MoneyAmount> prices;
  std::vector<std::pair<int, SlotSetup>> slots;
  std::vector<Listed> lines;  // from row 7, two rows apart
  int frame_bottom_row;
};

// Takes names of at most 20 characters; the subtraction is unsigned and would wrap for a longer
// one.
std::string padded(const std::string& name) { return name + std::string(20 - name.size(), ' '); }

TEST(Scoreboard, ColumnsFrameAndNamesForOneToFourPlayers) {
  // The equities column drops the cents but the total keeps them. Cy's 1234 Utilities at $12.34
  // are worth $15,227.56: the column shows 15227, while the total is 4300.00 + 15227.56 =
  // 19527.56. The computer's 333 Oil at $0.99 and one Metals at $10.00 make $339.67, shown as 339
  // and added in full to 999.50 for 1339.17.
  const std::vector<ScoreboardCase> cases = {
      {"one player without the computer, cents dropped from equities, just short of winning",
       1,
       false,
       {{0, 12, 34}, {0, 0, 99}},
       {{0, {"Ann", {98, 765, 0}, {{metals, 100}, {oil, 1}}}},
        // A slot without a player is not listed, whatever it holds.
        {1, {"Bo", {5, 0, 0}, {{metals, 700}}}},
        {4, {nullptr, {5, 0, 0}, {{metals, 900}}}}},
       {{padded("Ann"), "    1234", "   98765.00", "   99999.99"}},
       8},
      {"one player and the computer",
       1,
       true,
       {{0, 10, 0}},
       {{0, {"Ann", {4, 0, 0}, {{metals, 100}}}}, {4, {nullptr, {0, 0, 1}, {}}}},
       {{padded("Ann"), "    1000", "    4000.00", "    5000.00"},
        {"Computer            ", "       0", "       0.01", "       0.01"}},
       10},
      {"three players without the computer",
       3,
       false,
       {{0, 10, 0}},
       {{0, {"Ann", {5, 0, 0}, {}}},
        {1, {"Bo", {0, 0, 5}, {{metals, 2}}}},
        {2, {"Cy", {1, 0, 0}, {}}},
        {4, {nullptr, {9, 0, 0}, {}}}},
       {{padded("Ann"), "       0", "    5000.00", "    5000.00"},
        {padded("Bo"), "      20", "       0.05", "      20.05"},
        {padded("Cy"), "       0", "    1000.00", "    1000.00"}},
       12},
      {"four players and the computer",
       4,
       true,
       {{0, 10, 0}, {0, 0, 99}, {0, 12, 34}},
       {{0, {"Ann", {5, 0, 0}, {}}},
        {1, {"Bo", {0, 0, 75}, {{metals, 5000}}}},
        {2, {"Cy", {4, 300, 0}, {{utilities, 1234}}}},
        {3, {"ABCDEFGHIJKLMNOPQRST", {0, 0, 0}, {}}},
        {4, {nullptr, {0, 999, 50}, {{oil, 333}, {metals, 1}}}}},
       {{padded("Ann"), "       0", "    5000.00", "    5000.00"},
        {padded("Bo"), "   50000", "       0.75", "   50000.75"},
        {padded("Cy"), "   15227", "    4300.00", "   19527.56"},
        {"ABCDEFGHIJKLMNOPQRST", "       0", "       0.00", "       0.00"},
        {"Computer            ", "     339", "     999.50", "    1339.17"}},
       16},
  };
  for (const ScoreboardCase& c : cases) {
    SCOPED_TRACE(c.label);
    auto bench =
        std::make_unique<ScoreboardBench>("", c.player_count, c.computer_plays, c.prices, c.slots);
    // Read once the bench is ready and before the scoreboard is drawn, so the comparison at the
    // end covers the drawing alone.
    const auto displayed_generation = bench->console.screen.pages[0].generation;
    EXPECT_FALSE(bench->show());
    EXPECT_FALSE(bench->state.winner_slot.has_value());
    EXPECT_TRUE(bench->trace.lines.empty()) << "no wait, bell or page change without a winner";

    const Grid grid = read_grid(bench->console.screen.pages[1]);
    EXPECT_EQ(grid[0].substr(32, 15), "TICKERTAPE DUEL");
    EXPECT_EQ(grid[3], std::string(33, ' ') + "PLAYER SCORES" + std::string(34, ' '));
    EXPECT_EQ(grid[5].substr(8, 64),
              " PLAYER                    EQUITIES          CASH         TOTAL ");
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      const Listed& l = c.lines[i];
      const std::string expected =
          " " + l.name + "     " + l.equities + "    " + l.cash + "   " + l.total + " ";
      EXPECT_EQ(grid[7 + 2 * i].substr(8, 64), expected) << "line " << i;
      EXPECT_EQ(grid[8 + 2 * i].substr(8, 64), std::string(64, ' ')) << "below line " << i;
    }
    // With one line listed this covers rows 9 to 22, where Bo or the computer would turn up if
    // slots that do not play were listed after all.
    for (std::size_t row = 7 + 2 * c.lines.size(); row < 23; ++row) {
      if (static_cast<int>(row) == c.frame_bottom_row) continue;
      EXPECT_EQ(grid[row].substr(8, 64), std::string(64, ' ')) << "row " << row;
    }
    EXPECT_EQ(grid[23],
              std::string(34, ' ') + "Press any key to proceed with game." + std::string(11, ' '));
    // The frame grows with the list: its lowest pixel is 14 * 8 + 9 = 121 for one line and 14 * 16
    // + 9 = 233 for five.
    EXPECT_EQ(frame_bottom_pixel(bench->console.screen.pages[1]), 14 * c.frame_bottom_row + 9);
    EXPECT_EQ(bench->console.screen.pages[0].generation, displayed_generation)
        << "drawn only in the hidden page";
  }
}

// The shares add $1,234.00 to the cash, so $98,765.99 ends at $99,999.99 and $98,766.00 at exactly
// $100,000.00. Slots that a case leaves out hold $5,000.00 and no shares.
struct WinnerCase {
  const char* label;
  std::vector<std::pair<int, MoneyAmount>> cash;  // 100 shares of Metals at $12.34 each
  std::optional<int> winner;
};

// The slot number decides between several winners, not the worth: in the last case slot 1 has
// $121,234.00 and slot 3 only $100,000.00, yet slot 3 is named.
TEST(Scoreboard, WinnerAtOneHundredThousandHighestSlotNamed) {
  const std::vector<WinnerCase> cases = {
      {"one cent short", {{0, {98, 765, 99}}}, std::nullopt},
      {"exactly $100,000.00 through the carries", {{0, {98, 766, 0}}}, 0},
      {"player 1 and the computer", {{0, {98, 766, 0}}, {4, {200, 0, 0}}}, 4},
      {"players 2 and 4, the higher slot named", {{1, {120, 0, 0}}, {3, {98, 766, 0}}}, 3},
  };
  const char* names[] = {"Ann", "Bo", "Cy", "Di"};
  for (const WinnerCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::pair<int, SlotSetup>> slots;
    // Pushed in slot order, so that a player's slot is also the index used below to change the
    // entry. The computer's entry is appended only when a case gives it cash.
    for (int slot = 0; slot < 4; ++slot) slots.push_back({slot, {names[slot], {5, 0, 0}, {}}});
    for (const auto& [slot, cash] : c.cash) {
      if (slot < 4) {
        slots[static_cast<std::size_t>(slot)].second.cash = cash;
        slots[static_cast<std::size_t>(slot)].second.shares = {{metals, 100}};
      } else {
        slots.push_back({slot, {nullptr, cash, {{metals, 100}}}});
      }
    }
    // The keys a and b answer the two waits and appear in the trace as their hexadecimal character
    // codes, 61 and 62.
    auto bench = std::make_unique<ScoreboardBench>("7:a 3:b", 4, true,
                                                   std::vector<MoneyAmount>{{0, 12, 34}}, slots);
    const bool restarted = bench->show();
    const Grid grid = read_grid(bench->console.screen.pages[1]);
    if (!c.winner) {
      EXPECT_FALSE(restarted);
      EXPECT_FALSE(bench->state.winner_slot.has_value());
      EXPECT_TRUE(bench->trace.lines.empty());
      EXPECT_EQ(grid[23].substr(34, 35), "Press any key to proceed with game.");
      // These are the rows the announcement would take.
      for (int row = 18; row <= 22; ++row) {
        EXPECT_EQ(grid[static_cast<std::size_t>(row)], std::string(80, ' ')) << row;
      }
      continue;
    }
    EXPECT_TRUE(restarted);
    ASSERT_EQ(bench->state.winner_slot, c.winner);
    // Two waits, the announcement shown between them, and no bell.
    EXPECT_EQ(bench->trace.lines, (Lines{"wait 0", "key 61", "show 1", "wait 1", "key 62"}));
    EXPECT_EQ(bench->console.displayed_page(), 1);
    EXPECT_EQ(grid[18], "           A player has accumulated $100,000 or more, and is hereby" +
                            std::string(13, ' '));
    // Fills a text with blanks to the full 80 columns, so that a comparison also catches anything
    // left to its right.
    const auto line = [](const std::string& text) {
      return text + std::string(80 - text.size(), ' ');
    };
    EXPECT_EQ(grid[19], line("           declared the WINNER. The game is over. Press any key to"));
    EXPECT_EQ(grid[20], line("           restart the game or Ctrl-X to return to system."));
    EXPECT_EQ(grid[21], std::string(80, ' '));
    const std::string winner_name =
        *c.winner == 4 ? "Computer" : names[static_cast<std::size_t>(*c.winner)];
    // The 31 columns before the name are 11 blanks and the 20 characters of the greeting;
    // "Computer" is then followed by 41 blanks.
    EXPECT_EQ(grid[22], "           Congratulations to: " + winner_name +
                            std::string(80 - 31 - winner_name.size(), ' '));
    EXPECT_EQ(grid[23], std::string(80, ' ')) << "no 'proceed' line under a winner";
  }
}

TEST(Scoreboard, EscInTheFirstWinnerWaitRestartsWithoutShowingIt) {
  // Cash of $100,000.00 wins without any shares, so the missing prices do not matter.
  auto bench = std::make_unique<ScoreboardBench>(
      "Esc", 1, false, std::vector<MoneyAmount>{},
      std::vector<std::pair<int, SlotSetup>>{{0, {"Ann", {100, 0, 0}, {}}}});
  EXPECT_TRUE(bench->show());
  // The trace ends at the wait: Esc leaves no key entry, and page 1 is never shown, so page 0 is
  // still displayed.
  EXPECT_EQ(bench->trace.lines, (Lines{"wait 0"}));
  EXPECT_EQ(bench->console.displayed_page(), 0);
  EXPECT_FALSE(bench->console.players_counted) << "Esc leaves the program until the next count";
}

}  // namespace
}  // namespace td::testing
