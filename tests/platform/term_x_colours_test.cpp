// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal's colours by asking: xterm as a VT340 with TERM=xterm, whose
// terminfo entry claims 8 colours, keeps 24-bit colours, and the game finds
// that out from the terminal itself. A screenshot of the first portfolio
// screen, text and all, must then agree with the headless runner's pixels
// nearly everywhere (the terminal's font is not the game's, so the glyphs
// differ); in the 8 colours of terminfo every text cell stood in a box of
// the wrong cyan.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/video_pages.hpp"
#include "support/run_game.hpp"
#include "support/screen_png.hpp"
#include "support/virtual_display.hpp"
#include "support/wait_until.hpp"

namespace td::testing {
namespace {

using namespace std::chrono_literals;

// The first portfolio screen (the tenth key wait, 00010.png): one player
// and the computer.
constexpr const char* to_the_portfolio = "k k 1 \"Ann\" Enter y k k";
constexpr int portfolio_screen = 10;

// The share of the game's 640 x 350 pixels, in thousandths, whose colour the
// screenshot (80 x 25 cells of cell_w x cell_h, RGB) shows in the middle of
// where it is drawn scaled.
long agreement(const std::string& shot, int cell_w, int cell_h,
               const std::vector<std::uint8_t>& headless) {
  long same = 0;
  for (int y = 0; y < screen_height; ++y) {
    for (int x = 0; x < screen_width; ++x) {
      const int sx =
          x / cell_width * cell_w + (2 * (x % cell_width) + 1) * cell_w / (2 * cell_width);
      const int sy =
          y / cell_height * cell_h + (2 * (y % cell_height) + 1) * cell_h / (2 * cell_height);
      const auto offset = (static_cast<std::size_t>(sy) * 80 * cell_w + sx) * 3;
      const std::uint8_t shown =
          nearest_ega(reinterpret_cast<const std::uint8_t*>(shot.data()) + offset);
      if (shown == headless[static_cast<std::size_t>(y * screen_width + x)]) ++same;
    }
  }
  return same * 1000 / (screen_width * screen_height);
}

TEST(TermOnXDisplay, AVt340XtermWithAnEightColourTermShowsThePortfolioInItsOwnColours) {
  const std::string missing = first_missing({"Xvfb", "xterm", "xdotool", "import"});
  if (!missing.empty()) GTEST_SKIP() << missing << " is not installed (./test installs it)";
  TempDir headless_dir;
  const GameRun headless = run_headless(headless_dir, to_the_portfolio);
  ASSERT_EQ(headless.status, 0) << headless.stderr_text;
  ASSERT_NE(headless.screen_text(portfolio_screen).at(3).find("PORTFOLIO FOR - Ann"),
            std::string::npos);
  const ScreenPng portfolio = read_screen_png(headless.screens_dir / "00010.png");
  ASSERT_EQ(portfolio.indices.size(), static_cast<std::size_t>(screen_width * screen_height));

  TempDir dir;
  VirtualDisplay display(dir, "1024x768");
  ASSERT_FALSE(display.name().empty()) << read_file(dir.path() / "xvfb.log");
  const auto keys = dir.write("portfolio.keys", std::string(to_the_portfolio) + "\n");
  const auto game_output = dir.path() / "game-stderr.txt";
  // As the terminal comes: TERM=xterm (8 colours), no COLORTERM.
  const std::string game = std::string("exec env -u COLORTERM TERM=xterm ") + TD_GAME_BINARY +
                           " --frontend term --no-save --keys '" + keys.string() + "' 2>'" +
                           game_output.string() + "'";
  const pid_t terminal_pid = spawn({"xterm", "-ti", "vt340", "-fn", "10x20", "-b", "0", "-geometry",
                                    "80x25+0+0", "-e", "sh", "-c", game},
                                   {"DISPLAY=" + display.name()}, dir.path() / "terminal.log");
  const std::string window = display.find_window("--pid " + std::to_string(terminal_pid));
  ASSERT_FALSE(window.empty()) << read_file(dir.path() / "terminal.log");
  const auto [window_width, window_height] = display.window_size(window);
  const int cell_w = window_width / 80;
  const int cell_h = window_height / 25;
  ASSERT_GE(cell_w, cell_width);
  ASSERT_GE(cell_h, cell_height);
  const std::string crop = std::to_string(80 * cell_w) + "x" + std::to_string(25 * cell_h) + "+0+0";

  // The portfolio comes once the script's keys are read; screenshots are
  // taken until one agrees (or the time is up).
  constexpr long least_agreement = 930;  // thousandths
  const auto shot_file = dir.path() / "shot.rgb";
  const std::size_t shot_size = static_cast<std::size_t>(80 * cell_w * 25 * cell_h * 3);
  long best = -1;
  wait_until(
      [&] {
        display.run("import -window " + window + " -crop " + crop +
                    " -depth 8 rgb:" + shot_file.string());
        const std::string shot = read_file(shot_file);
        if (shot.size() == shot_size) {
          best = std::max(best, agreement(shot, cell_w, cell_h, portfolio.indices));
        }
        return best >= least_agreement;
      },
      30s, 200ms);
  kill(terminal_pid, SIGKILL);
  waitpid(terminal_pid, nullptr, 0);
  ::testing::Test::RecordProperty("agreement_permille", static_cast<int>(best));
  EXPECT_GE(best, least_agreement) << "the screenshot agrees on " << best
                                   << " thousandths of the pixels; " << read_file(game_output);
}

}  // namespace
}  // namespace td::testing
