// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal frontend where there is no terminal: the game refuses to
// start, in one line that says how to play instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "support/run_game.hpp"
#include "support/scoped_variable.hpp"

namespace td::testing {
namespace {

TEST(TermFrontend, ADeadDisplayWithoutATerminalEndsWithOneLineAndStatus2) {
  TempDir dir;
  const std::string display = ":" + std::to_string(dead_display());
  ScopedVariable x11("DISPLAY", display.c_str());
  ScopedVariable wayland("WAYLAND_DISPLAY", nullptr);
  // SDL's libraries (D-Bus) keep an allocation from the failed attempt.
  ScopedVariable no_leak_check("ASAN_OPTIONS", "detect_leaks=0");
  const GameRun run = run_binary(dir, {"--no-save"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(std::count(run.stderr_text.begin(), run.stderr_text.end(), '\n'), 1) << run.stderr_text;
  EXPECT_NE(run.stderr_text.find("no window ("), std::string::npos) << run.stderr_text;
  EXPECT_NE(run.stderr_text.find("not a terminal"), std::string::npos) << run.stderr_text;
  EXPECT_NE(run.stderr_text.find("--headless --keys FILE"), std::string::npos) << run.stderr_text;
}

// The deepest nesting of round brackets in a line.
int bracket_depth(const std::string& line) {
  int depth = 0;
  int deepest = 0;
  for (const char c : line) {
    if (c == '(') deepest = std::max(deepest, ++depth);
    if (c == ')') --depth;
  }
  return deepest;
}

// What a dead display is told, whether the window was chosen by name or
// not: one line whose brackets hold the reason, never brackets in brackets.
TEST(TermFrontend, ADeadDisplayIsToldInOneLineWithoutBracketsInBrackets) {
  const std::string display = ":" + std::to_string(dead_display());
  ScopedVariable x11("DISPLAY", display.c_str());
  ScopedVariable wayland("WAYLAND_DISPLAY", nullptr);
  ScopedVariable no_leak_check("ASAN_OPTIONS", "detect_leaks=0");
  const std::vector<std::vector<std::string>> command_lines = {{"--no-save"},
                                                               {"--no-save", "--frontend", "sdl"}};
  for (const std::vector<std::string>& arguments : command_lines) {
    TempDir dir;
    const GameRun run = run_binary(dir, arguments);
    SCOPED_TRACE(run.stderr_text);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(std::count(run.stderr_text.begin(), run.stderr_text.end(), '\n'), 1);
    EXPECT_EQ(bracket_depth(run.stderr_text), 1);
    EXPECT_EQ(std::count(run.stderr_text.begin(), run.stderr_text.end(), '('),
              std::count(run.stderr_text.begin(), run.stderr_text.end(), ')'));
  }
}

TEST(TermFrontend, RefusesToStartWithoutATerminal) {
  TempDir dir;
  const GameRun run = run_binary(dir, {"--frontend", "term"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.stderr_text.find("not a terminal"), std::string::npos) << run.stderr_text;
  EXPECT_NE(run.stderr_text.find("--headless --keys FILE"), std::string::npos) << run.stderr_text;
}

}  // namespace
}  // namespace td::testing
