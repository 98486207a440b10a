// SPDX-License-Identifier: GPL-3.0-or-later
// The real binary on key scripts: the trace and the text of the first screens.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/run_game.hpp"

namespace td::testing {
namespace {

using Lines = std::vector<std::string>;

struct OpeningEnd {
  const char* what;
  const char* script;
  int status;
  Lines trace;
};

TEST(HeadlessRun, TheOpeningScreenEndsAsItsKeysSay) {
  const Lines left = {"mode 10", "bell", "wait 0", "mode 03", "exit 3"};
  const OpeningEnd ends[] = {
      {"Ctrl-X leaves with status 3", "Ctrl-X", 3, left},
      {"so does Esc before the players are counted", "5:Esc", 3, left},
      {"so does Alt-O", "Alt-O", 3, left},
      // 0x00 then 0x18 (Alt-O's scan code) leaves like Ctrl-X; a second byte
      // of 0 counts as no key and the wait goes on.
      {"an extended key's second byte is read at once whatever its poll count",
       "0x00 50:0x00 3:0xE0 9:0x18", 3, left},
      {"a script that runs out ends with status 0",
       "# nothing but a comment\n",
       0,
       {"mode 10", "bell", "wait 0", "end", "exit 0"}},
  };
  for (const OpeningEnd& end : ends) {
    TempDir dir;
    const GameRun run = run_headless(dir, end.script);
    EXPECT_EQ(run.status, end.status) << end.what;
    EXPECT_EQ(run.trace, end.trace) << end.what;
  }
}

TEST(HeadlessRun, OpeningTextThenTitleScreen) {
  TempDir dir;
  const GameRun run = run_headless(dir, "Up");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.trace, (Lines{"mode 10", "bell", "wait 0", "key 48", "show 1", "bell", "wait 1",
                              "end", "exit 0"}));
  const Lines opening = run.screen_text(0);
  ASSERT_EQ(opening.size(), 25u);
  for (const std::string& line : opening) EXPECT_EQ(line.size(), 80u);
  EXPECT_NE(opening[1].find("T I C K E R T A P E"), std::string::npos);
  const Lines title = run.screen_text(1);
  EXPECT_EQ(title[0].substr(32, 15), "TICKERTAPE DUEL");
  EXPECT_EQ(title[24].substr(0, 28), "  Press any key to continue.");
  EXPECT_FALSE(run.has_screen(2));
}

TEST(HeadlessRun, NewGameSequenceShowsPagesAndRingsBellsInOrder) {
  TempDir dir;
  const GameRun run = run_headless(dir, "a b 1 \"Al\" Enter n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(
      run.trace,
      (Lines{"mode 10", "bell",   "wait 0", "key 61", "show 1",  // opening text, then the title
             "bell",    "wait 1", "key 62", "show 0", "bell",    // set-up drawn, then shown
             "wait 2",  "key 31",                                // player count
             "wait 3",  "key 41", "wait 4", "key 6C", "wait 5", "key 0D",  // the name
             "wait 6",  "key 6E",                                          // no computer
             "show 0",  "bell",                 // set-up stays, drawing moves on
             "wait 7",  "end",    "exit 0"}));  // the first scoreboard waits
  const Lines setup = run.screen_text(7);
  EXPECT_EQ(setup[3].substr(2, 30), "How many players? (1 to 4):  1");
  EXPECT_EQ(setup[5].substr(32, 5), "1. Al");
  EXPECT_EQ(setup[7].substr(2, 37), "May the computer play also? (Y/N):  N");
  EXPECT_EQ(setup[9].substr(2, 47), "Press any key to proceed with \"TICKERTAPE DUEL\"");
}

TEST(HeadlessRun, EscRestartsOnceThePlayersAreCountedAndEndsBefore) {
  TempDir dir;
  // Esc while a name is typed restarts at the opening text screen; Esc at
  // the player-count question then ends the program.
  const GameRun run = run_headless(dir, "a b 2 \"Jo\" Esc c d Esc");
  EXPECT_EQ(run.status, 3);
  const Lines expected_tail = {"wait 5", "mode 10", "bell",    "wait 6", "key 63",
                               "show 1", "bell",    "wait 7",  "key 64", "show 0",
                               "bell",   "wait 8",  "mode 03", "exit 3"};
  ASSERT_GE(run.trace.size(), expected_tail.size());
  EXPECT_EQ(Lines(run.trace.end() - static_cast<long>(expected_tail.size()), run.trace.end()),
            expected_tail);
  EXPECT_NE(run.screen_text(6)[1].find("T I C K E R T A P E"), std::string::npos);
}

TEST(HeadlessRun, CtrlXAtAnErrorLineLeaves) {
  TempDir dir;
  const GameRun run = run_headless(dir, "a b 9 Ctrl-X");
  EXPECT_EQ(run.status, 3);
  const Lines expected_tail = {"wait 2", "key 39", "bell", "wait 3", "mode 03", "exit 3"};
  EXPECT_EQ(Lines(run.trace.end() - static_cast<long>(expected_tail.size()), run.trace.end()),
            expected_tail);
  EXPECT_EQ(run.screen_text(3)[1].substr(0, 32), "Illegal number - - TRY AGAIN !!!");
}

TEST(HeadlessRun, RecordedKeysReplayToTheSameTrace) {
  TempDir dir;
  const auto recorded = dir.path() / "recorded.txt";
  const GameRun first = run_headless(dir, "17:a 3:Up 250:1 \"Zed\" 9:Enter 4:y 2:Alt-O",
                                     {"--record", recorded.string()});
  TempDir again;
  std::ifstream file(recorded);
  const std::string script((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
  const GameRun second = run_headless(again, script);
  EXPECT_EQ(first.status, 3);
  EXPECT_EQ(second.status, 3);
  EXPECT_EQ(first.trace, second.trace);
  EXPECT_EQ(script.substr(0, 10), "17:a\n3:Up\n");
}

TEST(HeadlessRun, PollCountsOfAnySizeReplayAtOnceAsTheirRemainderOfThirtyFive) {
  // The chance counters go round 35 states, so 1000000000000 and 2^64 - 1
  // polls (each 15 more than a multiple of 35) leave them where 15 polls do;
  // 16 polls leave them elsewhere, and the game shows it.
  const auto game_with = [](const std::string& count, const std::string& other) {
    std::string script = "a b 1 \"Al\" Enter y";
    for (int round = 0; round < 4; ++round) script += " " + count + ":h h " + other + ":k k";
    return script;
  };
  TempDir huge_dir;
  const GameRun huge = run_headless(huge_dir, game_with("1000000000000", "18446744073709551615"));
  TempDir same_dir;
  const GameRun same = run_headless(same_dir, game_with("15", "15"));
  TempDir other_dir;
  const GameRun other = run_headless(other_dir, game_with("16", "16"));
  ASSERT_EQ(huge.status, 0) << huge.stderr_text;
  EXPECT_EQ(huge.trace, same.trace);
  EXPECT_TRUE(screen_files(huge.screens_dir) == screen_files(same.screens_dir))
      << "the huge counts give other screens";
  EXPECT_FALSE(screen_files(other.screens_dir) == screen_files(same.screens_dir))
      << "the counts do not show in these screens";
}

}  // namespace
}  // namespace td::testing
