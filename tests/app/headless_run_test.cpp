// The real binary on key scripts: the trace and the text of the first screens.
#include <gtest/gtest.h>

#include "support/run_game.hpp"

namespace td::testing {
namespace {

using Lines = std::vector<std::string>;

TEST(HeadlessRun, CtrlXAndEscAtTheOpeningScreenLeaveWithStatusThree) {
  for (const char* key : {"Ctrl-X", "5:Esc", "Alt-O"}) {
    TempDir dir;
    const GameRun run = run_headless(dir, key);
    EXPECT_EQ(run.status, 3) << key;
    EXPECT_EQ(run.trace, (Lines{"mode 10", "bell", "wait 0", "mode 03", "exit 3"})) << key;
  }
}

TEST(HeadlessRun, ScriptRunningOutEndsWithStatusZero) {
  TempDir dir;
  const GameRun run = run_headless(dir, "# nothing but a comment\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.trace, (Lines{"mode 10", "bell", "wait 0", "end", "exit 0"}));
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

TEST(HeadlessRun, ExtendedKeyByteIsReadAtOnceWhateverItsPollCount) {
  // 0x00 then 0x18 (Alt-O's scan code) leaves like Ctrl-X; a second byte of
  // 0 counts as no key and the wait goes on.
  TempDir dir;
  const GameRun zero = run_headless(dir, "0x00 50:0x00 3:0xE0 9:0x18");
  EXPECT_EQ(zero.status, 3);
  EXPECT_EQ(zero.trace, (Lines{"mode 10", "bell", "wait 0", "mode 03", "exit 3"}));
}

}  // namespace
}  // namespace td::testing
