// SPDX-License-Identifier: GPL-3.0-or-later
// The new game's fresh state and the set-up dialogue: the real binary on key
// scripts (trace and text of every key wait), and the player data the game
// holds in-process after the same keys.
#include "players/new_game_setup.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/game.hpp"
#include "market/market_model.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/key_script.hpp"
#include "platform/scripted_keys.hpp"
#include "support/fake_platform.hpp"
#include "support/run_game.hpp"

namespace td::testing {
namespace {

using Lines = std::vector<std::string>;

// The trace up to the set-up screen's first wait: a key on the opening text
// screen and one on the title screen, then the set-up screen is shown.
const Lines opening = {"mode 10", "bell",   "wait 0", "key 0D", "show 1",
                       "bell",    "wait 1", "key 0D", "show 0", "bell"};

std::string padded(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

const std::string blank_line(80, ' ');

// A game in-process on a key script, through the game's own sequence of
// screens from the opening text, kept after the script runs out so that its
// state can be read.
struct InProcessGame {
  explicit InProcessGame(const std::string& script)
      : keys(headless, parse_key_script(script, "test")),
        game(std::make_unique<Game>(keys, &trace)) {}

  // True when the script ran out, false when the game left.
  bool play() {
    try {
      game->start_up();
    } catch (const ScriptEnded&) {
      return true;
    } catch (const Leave&) {
      return false;
    }
  }

  HeadlessPlatform headless;
  ScriptedKeys keys;
  TraceRecorder trace;
  std::unique_ptr<Game> game;  // both pages: too large for the stack
};

// One key of the dialogue and whether it earns an error line (a bell before
// the next wait).
struct Answer {
  std::uint8_t key;
  bool error;
};

// The expected trace of a dialogue from the set-up screen's first wait (2)
// to the scoreboard's first wait, where the script runs out.
Lines dialogue_trace(const std::vector<Answer>& answers) {
  Lines lines = opening;
  int wait = 2;
  for (const Answer& a : answers) {
    char key[8];
    std::snprintf(key, sizeof key, "key %02X", a.key);
    lines.push_back("wait " + std::to_string(wait++));
    lines.push_back(key);
    if (a.error) lines.push_back("bell");
  }
  for (const char* line : {"show 0", "bell"}) lines.push_back(line);
  lines.push_back("wait " + std::to_string(wait));
  for (const char* line : {"end", "exit 0"}) lines.push_back(line);
  return lines;
}

struct ScreenCheck {
  int wait;
  int row;
  std::string line;  // the whole row, padded to 80 characters
};

struct DialogueCase {
  const char* label;
  std::string script;  // after the two opening keys
  std::vector<Answer> answers;
  std::vector<ScreenCheck> screens;
  int player_count;
  std::vector<std::string> names;  // slots 0-3, empty for no player
  bool computer_plays;
};

const std::string count_line = "  How many players? (1 to 4):";
const std::string names_line = "  Enter first name of Players:  ";
const std::string name_col(32, ' ');
const std::string computer_line = "  May the computer play also? (Y/N):  ";
const std::string proceed_line = "  Press any key to proceed with \"TICKERTAPE DUEL\"";
const std::string illegal_number = "Illegal number - - TRY AGAIN !!!";
const std::string illegal_character =
    "Illegal Character - Must be A thru z, \".\" or space - TRY AGAIN !!!";
const std::string too_long = "Name is too long!!! - \"Enter or Backspace to continue\"";
const std::string no_name = "Must have a name!!! - Type a name to continue";
const std::string yes_or_no = "Must be \"Y(y)\" or \"N(n)\" - TRY AGAIN !!!";

std::vector<Answer> typed(const std::string& text) {
  std::vector<Answer> answers;
  for (const char c : text) answers.push_back({static_cast<std::uint8_t>(c), false});
  return answers;
}

std::vector<Answer> join(std::initializer_list<std::vector<Answer>> parts) {
  std::vector<Answer> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::vector<DialogueCase> dialogue_cases() {
  constexpr std::uint8_t enter = 0x0D, backspace = 0x08;
  return {
      {"one player: every error line, each dismissed by the next answer",
       R"(5 0 1  Enter - A 0x7E Backspace Backspace "[_ ." Enter  x n)",
       join({{{'5', true}, {'0', true}, {'1', false}},
             {{enter, true}, {'-', true}, {'A', false}, {0x7E, true}, {backspace, false}},
             {{backspace, false}},
             typed("[_ ."),
             {{enter, false}, {'x', true}, {'n', false}}}),
       {
           {2, 1, blank_line},
           {2, 3, padded(count_line)},
           {3, 1, padded(illegal_number)},
           {4, 1, padded(illegal_number)},
           {4, 3, padded(count_line)},  // the dismissing "0" is not echoed
           {5, 1, blank_line},
           {5, 3, padded(count_line + "  1")},
           {5, 5, padded(names_line + "1.")},
           {6, 1, padded(no_name)},
           {7, 1, padded(illegal_character)},
           {8, 5, padded(names_line + "1. A")},
           {9, 1, padded(illegal_character)},
           {10, 1, blank_line},
           {10, 5, padded(names_line + "1.")},  // the "A" is erased
           {16, 7, padded(computer_line)},
           {17, 1, padded(yes_or_no)},
           {18, 1, blank_line},
           {18, 3, padded(count_line + "  1")},
           {18, 4, blank_line},
           {18, 5, padded(names_line + "1. [_ .")},
           {18, 6, blank_line},
           {18, 7, padded(computer_line + "N")},
           {18, 8, blank_line},
           {18, 9, padded(proceed_line)},
           {18, 10, blank_line},
       },
       1,
       {"[_ .", "", "", ""},
       false},
      {"four players: twenty characters, then backspace, a single space and a point",
       R"(4 "ABCDEFGHIJKLMNOPQRST" U 1 Backspace Z . Enter "Bo" Enter Space Enter . Enter y)",
       join({{{'4', false}},
             typed("ABCDEFGHIJKLMNOPQRST"),
             {{'U', true}, {'1', true}, {backspace, false}, {'Z', false}, {'.', true}},
             {{enter, false}},
             typed("Bo"),
             {{enter, false}, {' ', false}, {enter, false}, {'.', false}, {enter, false}},
             {{'y', false}}}),
       {
           {23, 5, padded(names_line + "1. ABCDEFGHIJKLMNOPQRST")},
           {24, 1, padded(too_long)},
           {25, 1, padded(illegal_character)},
           {26, 5, padded(names_line + "1. ABCDEFGHIJKLMNOPQRS")},
           {28, 1, padded(too_long)},
           {29, 6, padded(name_col + "2.")},
           {37, 1, blank_line},
           {37, 3, padded(count_line + "  4")},
           {37, 5, padded(names_line + "1. ABCDEFGHIJKLMNOPQRSZ")},
           {37, 6, padded(name_col + "2. Bo")},
           {37, 7, padded(name_col + "3.")},
           {37, 8, padded(name_col + "4. .")},
           {37, 9, blank_line},
           {37, 10, padded(computer_line + "Y")},
           {37, 11, blank_line},
           {37, 12, padded(proceed_line)},
       },
       4,
       {"ABCDEFGHIJKLMNOPQRSZ", "Bo", " ", "."},
       true},
  };
}

// Each key of the computer question, in both cases, shows as a capital.
std::vector<DialogueCase> computer_answer_cases() {
  std::vector<DialogueCase> cases;
  for (const char key : {'y', 'Y', 'n', 'N'}) {
    const char answer = static_cast<char>(key & 0x5F);
    DialogueCase c{"computer answer",
                   std::string("2 A Enter B Enter ") + key,
                   join({typed("2A"),
                         {{0x0D, false}},
                         typed("B"),
                         {{0x0D, false}},
                         {{static_cast<std::uint8_t>(key), false}}}),
                   {{8, 8, padded(computer_line + answer)}, {8, 10, padded(proceed_line)}},
                   2,
                   {"A", "B", "", ""},
                   answer == 'Y'};
    cases.push_back(c);
  }
  return cases;
}

void check_dialogue(const DialogueCase& c) {
  SCOPED_TRACE(std::string(c.label) + ": " + c.script);
  const std::string script = "Enter Enter " + c.script;
  {
    TempDir dir;
    const GameRun run = run_headless(dir, script);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.trace, dialogue_trace(c.answers));
    for (const ScreenCheck& s : c.screens) {
      ASSERT_TRUE(run.has_screen(s.wait)) << "wait " << s.wait;
      const Lines grid = run.screen_text(s.wait);
      ASSERT_EQ(grid.size(), 25u);
      EXPECT_EQ(grid[s.row], s.line) << "wait " << s.wait << ", row " << s.row;
    }
  }
  // The same keys in-process: the player data the rest of the game reads.
  InProcessGame played(script);
  EXPECT_TRUE(played.play());
  const GameState& state = played.game->state();
  EXPECT_EQ(state.player_count, c.player_count);
  EXPECT_EQ(state.computer_plays, c.computer_plays);
  for (std::size_t slot = 0; slot < state.names.size(); ++slot) {
    EXPECT_EQ(state.names[slot], c.names[slot]) << "slot " << slot;
  }
  EXPECT_TRUE(played.game->console().players_counted) << "Esc restarts from now on";
}

TEST(SetupDialogue, ErrorsDismissingKeysAndRowsForOneAndFourPlayers) {
  for (const DialogueCase& c : dialogue_cases()) check_dialogue(c);
}

TEST(SetupDialogue, ComputerQuestionTakesBothCases) {
  for (const DialogueCase& c : computer_answer_cases()) check_dialogue(c);
}

TEST(SetupDialogue, EscEndsTheProgramUntilTheCountIsAccepted) {
  struct Case {
    const char* script;
    Lines tail;
  };
  const std::vector<Case> cases = {
      {"Enter Enter Esc", {"wait 2", "mode 03", "exit 3"}},
      {"Enter Enter 9 Esc", {"wait 2", "key 39", "bell", "wait 3", "mode 03", "exit 3"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const GameRun run = run_headless(dir, c.script);
    EXPECT_EQ(run.status, 3) << c.script;
    Lines expected = opening;
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(run.trace, expected) << c.script;
  }
}

TEST(SetupDialogue, SecondGameAfterEscStartsOverFromPlayerOne) {
  // Four players, Esc while the second name is typed: start-up again, then
  // a game of one player whose rows follow from its own count alone.
  const std::string script = R"(Enter Enter 4 "Ann" Enter "Bo" Esc  Enter Enter 1 "Cy" Enter N)";
  TempDir dir;
  const GameRun run = run_headless(dir, script);
  EXPECT_EQ(run.status, 0);
  // The Esc wait, then start-up again from the mode change.
  const Lines first_game = dialogue_trace(join({typed("4Ann"), {{0x0D, false}}, typed("Bo")}));
  Lines expected(first_game.begin(), first_game.end() - 5);  // up to the last key of "Bo"
  for (const char* line : {"wait 9", "mode 10", "bell", "wait 10", "key 0D", "show 1", "bell",
                           "wait 11", "key 0D", "show 0", "bell"}) {
    expected.push_back(line);
  }
  int wait = 12;
  for (const char key : std::string("1Cy\rN")) {
    char text[8];
    std::snprintf(text, sizeof text, "key %02X", static_cast<unsigned char>(key));
    expected.push_back("wait " + std::to_string(wait++));
    expected.push_back(text);
  }
  for (const std::string& line :
       Lines{"show 0", "bell", "wait " + std::to_string(wait), "end", "exit 0"}) {
    expected.push_back(line);
  }
  EXPECT_EQ(run.trace, expected);
  const Lines grid = run.screen_text(wait);
  EXPECT_EQ(grid[5], padded(names_line + "1. Cy"));
  EXPECT_EQ(grid[6], blank_line);
  EXPECT_EQ(grid[7], padded(computer_line + "N"));
  EXPECT_EQ(grid[8], blank_line);
  EXPECT_EQ(grid[9], padded(proceed_line));

  InProcessGame played(script);
  EXPECT_TRUE(played.play());
  const GameState& state = played.game->state();
  EXPECT_EQ(state.names[0], "Cy");
  EXPECT_EQ(state.names[1], "") << "the first game's second name is gone";
  EXPECT_EQ(state.player_count, 1);
  EXPECT_FALSE(state.computer_plays);
}

TEST(NewGameState, ANewGameAfterAPlayedOneStartsAfresh) {
  // A game with money, shares, a winner and names in every slot, abandoned;
  // the next game keeps nothing of it but what its own set-up enters.
  InProcessGame played("Enter Enter 1 \"Ann\" Enter n  Enter 2 \"Bo\" Enter \"Cy\" Enter y");
  Game& game = *played.game;
  game.show_opening_screens();
  game.new_game();
  GameState& s = game.state();
  for (int slot = 0; slot < slot_count; ++slot) {
    const auto k = static_cast<std::size_t>(slot);
    s.cash[k] = {7, 7, 7};
    s.equities[k] = s.total[k] = {1, 2, 3};
    for (int area = 1; area <= area_count; ++area) {
      s.holding(slot, area) = {1, 1, 0};
      s.holding_values[k][static_cast<std::size_t>(area - 1)] = {3, 3, 3};
    }
  }
  for (MoneyAmount& price : s.prices) price = {1, 500, 50};
  s.movements.fill(drop(200));
  s.winner_slot = 2;
  s.names.fill("Somebody");

  const ChanceCounters before = game.console().counters;
  try {
    game.new_game();  // the title screen's key, then the set-up
  } catch (const ScriptEnded&) {
    ADD_FAILURE() << "the script ran out in the set-up";
  }
  GameState expected = new_game_state(before);
  expected.player_count = 2;
  expected.computer_plays = true;
  expected.names = {"Bo", "Cy", "", ""};
  EXPECT_EQ(s.player_count, expected.player_count);
  EXPECT_EQ(s.computer_plays, expected.computer_plays);
  EXPECT_EQ(s.names, expected.names);
  EXPECT_EQ(s.cash, expected.cash);
  EXPECT_EQ(s.equities, expected.equities);
  EXPECT_EQ(s.total, expected.total);
  EXPECT_EQ(s.holdings, expected.holdings);
  EXPECT_EQ(s.holding_values, expected.holding_values);
  EXPECT_EQ(s.prices, expected.prices);
  EXPECT_FALSE(s.winner_slot.has_value());
  EXPECT_EQ(s.movements, expected.movements);
  EXPECT_EQ(s.session_figure, expected.session_figure);
  EXPECT_EQ(game.round_number(), 0);
}

TEST(Restart, ThousandsOfEscRestartsEndNormally) {
  // Each cycle: the opening and title screens, the count accepted, Esc in
  // the names dialogue. Restarts unwind, so neither stack nor memory grows.
  constexpr int restarts = 3000;
  std::string script;
  for (int i = 0; i < restarts; ++i) script += "Enter Enter 1 Esc\n";
  ScriptedGame run(script);
  EXPECT_TRUE(run.run());
  int waits = 0;
  int starts = 0;
  for (const std::string& line : run.trace.lines) {
    waits += line.starts_with("wait ");
    starts += line == "mode 10";
  }
  EXPECT_EQ(waits, 4 * restarts + 1);
  ASSERT_FALSE(run.trace.lines.empty());
  EXPECT_EQ(run.trace.lines.back(), "wait " + std::to_string(4 * restarts));
  EXPECT_EQ(starts, restarts + 1);
}

}  // namespace
}  // namespace td::testing
