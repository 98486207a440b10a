// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal frontend's pictures in real pixels: the game in an xterm
// that shows sixel graphics (as a VT340 does) and in kitty, which shows its
// own graphics protocol, on a virtual X display. A screenshot of the title
// screen, taken back to 640 x 350, must show the headless runner's pixels
// in every picture cell.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/video_pages.hpp"
#include "support/run_game.hpp"
#include "support/screen_png.hpp"
#include "support/virtual_display.hpp"

namespace td::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The terminals' cells: larger than the game's 8 x 14, so that every game
// pixel is more than one of the terminal's and a pixel sampled in the
// middle of each scaled pixel is that pixel.
struct Cells {
  int width;
  int height;
};

// The bytes of an RGB screenshot of 80 x 25 such cells.
std::size_t shot_size(Cells cells) {
  return static_cast<std::size_t>(80 * cells.width * 25 * cells.height * 3);
}

struct Comparison {
  int cells = 0;       // picture cells compared
  long pixels = 0;     // pixels compared
  long differing = 0;  // of which differ
  long off_edges = 0;  // ... away from any edge of the picture
  std::string first_off_edge;
};

// The screenshot (80 x 25 cells, RGB) against the headless screen in the
// picture cells of the rows given (in sixel the terminal's last row is
// left to blocks, since a sixel image there scrolls the screen). Each game pixel is looked up in
// the middle of where it is drawn scaled: that is the screenshot taken back to 640 x 350 by point
// sampling. A pixel may differ only where the scaling could have moved an edge: next to a pixel of
// another colour.
Comparison compare(const std::string& shot, Cells cells, int rows,
                   const std::vector<std::uint8_t>& headless,
                   const std::vector<std::string>& grid) {
  const int cell_w = cells.width;
  const int cell_h = cells.height;
  Comparison result;
  const auto at = [&headless](int x, int y) {
    return headless[static_cast<std::size_t>(y * screen_width + x)];
  };
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < 80; ++col) {
      if (grid.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(col)) != ' ') continue;
      ++result.cells;
      for (int py = 0; py < cell_height; ++py) {
        for (int px = 0; px < cell_width; ++px) {
          const int x = col * cell_width + px;
          const int y = row * cell_height + py;
          const int sx = col * cell_w + (2 * px + 1) * cell_w / (2 * cell_width);
          const int sy = row * cell_h + (2 * py + 1) * cell_h / (2 * cell_height);
          const auto offset = (static_cast<std::size_t>(sy) * 80 * cell_w + sx) * 3;
          const std::uint8_t shown =
              nearest_ega(reinterpret_cast<const std::uint8_t*>(shot.data()) + offset);
          ++result.pixels;
          if (shown == at(x, y)) continue;
          ++result.differing;
          bool edge = false;
          for (const auto& [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
            const int nx = x + dx;
            const int ny = y + dy;
            if (nx >= 0 && ny >= 0 && nx < screen_width && ny < screen_height &&
                at(nx, ny) != at(x, y))
              edge = true;
          }
          if (!edge && result.off_edges++ == 0) {
            result.first_off_edge = "(" + std::to_string(x) + ", " + std::to_string(y) +
                                    "): " + std::to_string(shown) + " for " +
                                    std::to_string(at(x, y));
          }
        }
      }
    }
  }
  return result;
}

// Plays the title screen in a terminal on a virtual display and compares
// its screenshot with the headless screen; the terminal command runs the
// game through sh -c.
void expect_title_in_pixels(const std::vector<std::string>& terminal, int rows,
                            const std::vector<std::string>& environment) {
  TempDir headless_dir;
  const GameRun headless = run_headless(headless_dir, "a");
  ASSERT_EQ(headless.status, 0) << headless.stderr_text;
  const ScreenPng title = read_screen_png(headless.screens_dir / "00001.png");
  ASSERT_EQ(title.indices.size(), static_cast<std::size_t>(screen_width * screen_height));
  const std::vector<std::string> grid = headless.screen_text(1);

  TempDir dir;
  VirtualDisplay display(dir, "1024x768");
  ASSERT_FALSE(display.name().empty()) << read_file(dir.path() / "xvfb.log");
  const auto keys = dir.write("title.keys", "a\n");
  const auto game_output = dir.path() / "game-stderr.txt";
  // The terminal's own answers choose the pictures (--term-graphics auto).
  const std::string game = std::string("exec ") + TD_GAME_BINARY +
                           " --frontend term --no-save --keys '" + keys.string() + "' 2>'" +
                           game_output.string() + "'";
  std::vector<std::string> command = terminal;
  command.insert(command.end(), {"sh", "-c", game});
  std::vector<std::string> settings = environment;
  settings.push_back("DISPLAY=" + display.name());
  const pid_t terminal_pid = spawn(command, settings, dir.path() / "terminal.log");
  const std::string search = "--pid " + std::to_string(terminal_pid);
  std::string window = display.find_window(search);
  ASSERT_FALSE(window.empty()) << read_file(dir.path() / "terminal.log");
  // The title screen comes once the key script's key is read; the window
  // is measured and its screenshot taken until it shows the title (or the
  // time is up: kitty draws in software, slowly on a busy machine). The
  // cells come from the window's size: 80 x 25 of them, and perhaps a
  // pixel to spare at the right and the bottom.
  const auto shot_file = dir.path() / "shot.rgb";
  Cells cells{0, 0};
  Comparison last;
  std::string shot;
  for (const auto until = Clock::now() + 90s; Clock::now() < until;
       std::this_thread::sleep_for(200ms)) {
    const auto [window_width, window_height] = display.window_size(window);
    if (window_width == 0) {
      window = display.find_window(search);  // the terminal made its window again
      continue;
    }
    cells = {window_width / 80, window_height / 25};
    if (cells.width < cell_width || cells.height < cell_height) continue;
    const std::string crop =
        std::to_string(80 * cells.width) + "x" + std::to_string(25 * cells.height) + "+0+0";
    display.run("import -window " + window + " -crop " + crop +
                " -depth 8 rgb:" + shot_file.string());
    shot = read_file(shot_file);
    if (shot.size() != shot_size(cells)) continue;
    last = compare(shot, cells, rows, title.indices, grid);
    if (last.differing * 1000 <= last.pixels) break;
  }
  kill(terminal_pid, SIGKILL);
  waitpid(terminal_pid, nullptr, 0);
  ASSERT_GE(cells.width, cell_width) << "cells narrower than the game's";
  ASSERT_GE(cells.height, cell_height) << "cells lower than the game's";
  ASSERT_EQ(shot.size(), shot_size(cells))
      << "the window is not 80 x 25 cells of " << cells.width << " x " << cells.height << ": "
      << read_file(dir.path() / "terminal.log");
  ::testing::Test::RecordProperty("picture_cells", last.cells);
  ::testing::Test::RecordProperty("pixels_compared", static_cast<int>(last.pixels));
  ::testing::Test::RecordProperty("pixels_differing", static_cast<int>(last.differing));
  EXPECT_GT(last.cells, 1500) << "too few picture cells compared";
  EXPECT_EQ(last.off_edges, 0) << last.first_off_edge << "; " << read_file(game_output);
  // Edges may move by the scaling, but hardly any do.
  EXPECT_LE(last.differing * 1000, last.pixels)
      << last.differing << " of " << last.pixels << " pixels differ";
}

TEST(TermOnXDisplay, SixelPicturesInXtermShowTheHeadlessPixelsInThePictureCells) {
  const std::string missing = first_missing({"Xvfb", "xterm", "xdotool", "import"});
  if (!missing.empty()) GTEST_SKIP() << missing << " is not installed (./test installs it)";
  // misc-fixed 10 x 20, without a border; rows 0 to 23 (the last in blocks).
  expect_title_in_pixels(
      {"xterm", "-ti", "vt340", "-fn", "10x20", "-b", "0", "-geometry", "80x25+0+0", "-e"}, 24, {});
}

TEST(TermOnXDisplay, KittyPicturesShowTheHeadlessPixelsInThePictureCells) {
  const std::string missing = first_missing({"Xvfb", "kitty", "xdotool", "import"});
  if (!missing.empty()) GTEST_SKIP() << missing << " is not installed (./test installs it)";
  // DejaVu Sans Mono at 11 points (cells of 9 x 18), no configuration of
  // the user's; every row in pixels. Mesa's software OpenGL draws it.
  expect_title_in_pixels({"kitty", "--config", "NONE", "-o", "font_family=DejaVu Sans Mono", "-o",
                          "font_size=11", "-o", "window_padding_width=0", "-o",
                          "placement_strategy=top-left", "-o", "remember_window_size=no", "-o",
                          "initial_window_width=80c", "-o", "initial_window_height=25c"},
                         25, {"LIBGL_ALWAYS_SOFTWARE=1"});
}

}  // namespace
}  // namespace td::testing
