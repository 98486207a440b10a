// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal frontend in a locale whose characters are not UTF-8 (LC_ALL=C
// on a VT100, say): the pictures are coloured spaces or ASCII, and not one
// byte above 7Fh reaches the terminal. The game runs in a pseudo-terminal
// of script(1), which keeps every byte the game writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/run_game.hpp"

namespace td::testing {
namespace {

struct LocaleCase {
  const char* what;
  std::string environment;  // the locale's and the terminal's settings
  std::string symbols;      // --term-symbols
  bool utf8;                // bytes above 7Fh expected
  bool note;                // a line saying why the symbols asked for are not drawn
};

TEST(TermFrontend, BlocksNeverSendAByteAbove7FhWhereTheLocaleIsNotUtf8) {
  if (!installed("script")) GTEST_SKIP() << "script (util-linux) is not installed";
  const std::vector<LocaleCase> cases = {
      {"LC_ALL=C on a VT100", "LC_ALL=C TERM=vt100", "auto", false, false},
      {"no locale at all", "TERM=xterm", "auto", false, false},
      {"POSIX over a UTF-8 LANG", "LANG=C.UTF-8 LC_ALL=POSIX TERM=xterm-256color", "auto", false,
       false},
      {"Latin-1", "LANG=de_DE.ISO-8859-1 TERM=xterm", "auto", false, false},
      {"quadrants asked for", "LC_ALL=C TERM=vt100", "quadrants", false, true},
      {"eighths asked for", "LC_CTYPE=C TERM=xterm", "eighths", false, true},
      {"ASCII asked for", "LC_ALL=C TERM=vt100", "ascii", false, false},
      {"spaces asked for", "LC_ALL=C TERM=vt100", "spaces", false, false},
      {"UTF-8: block elements", "LANG=C.UTF-8 TERM=xterm", "auto", true, false},
      {"UTF-8 by LC_CTYPE", "LANG=C LC_CTYPE=en_US.UTF-8 TERM=xterm", "quadrants", true, false},
  };
  TempDir dir;
  // The title screen's city, bull and bear; then one key of the set-up and
  // Ctrl-X, which leaves.
  const auto keys = dir.write("title.keys", "a k 1 Ctrl-X\n");
  for (const LocaleCase& c : cases) {
    const auto output = dir.path() / "typescript";
    const std::string game = std::string(TD_GAME_BINARY) +
                             " --frontend term --term-graphics blocks --no-save --term-symbols " +
                             c.symbols + " --keys " + shell_quote(keys.string());
    const ShellRun run =
        run_shell("env -i PATH=/usr/bin:/bin " + c.environment + " timeout 60 script -q -e -c " +
                      shell_quote(game) + " " + shell_quote(output.string()) + " </dev/null",
                  dir.path() / "script-output.txt");
    EXPECT_EQ(run.status, 3) << c.what << ": " << run.output;  // left by Ctrl-X
    const std::string written = read_file(output);
    EXPECT_NE(written.find("Press any key to continue."), std::string::npos)
        << c.what << ": the title screen was not drawn";
    const auto high = std::count_if(written.begin(), written.end(), [](char byte) {
      return static_cast<unsigned char>(byte) > 0x7F;
    });
    if (c.utf8) {
      EXPECT_GT(high, 0) << c.what << ": the pictures are block elements";
    } else {
      EXPECT_EQ(high, 0) << c.what;
    }
    EXPECT_EQ(written.find("not UTF-8") != std::string::npos, c.note) << c.what;
  }
}

}  // namespace
}  // namespace td::testing
