// The terminal frontend's pictures in real pixels: the game in an xterm
// that shows sixel graphics (as a VT340 does) and in kitty, which shows its
// own graphics protocol, on a virtual X display. A screenshot of the title
// screen, taken back to 640 x 350, must show the headless runner's pixels
// in every picture cell.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/video_pages.hpp"
#include "support/run_game.hpp"

namespace td::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool installed(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// A screen PNG as the game writes it (4-bit indexed, no filters), as EGA
// colour indices.
std::vector<std::uint8_t> read_screen_indices(const std::filesystem::path& path) {
  const std::string file = read_file(path);
  std::string packed;
  for (std::size_t at = 8; at + 8 <= file.size();) {
    const std::uint32_t length = big_endian(file, at);
    if (file.substr(at + 4, 4) == "IDAT") packed += file.substr(at + 8, length);
    at += 12 + length;
  }
  const std::size_t row_bytes = screen_width / 2 + 1;
  std::vector<std::uint8_t> raw(row_bytes * screen_height);
  uLongf raw_size = static_cast<uLongf>(raw.size());
  EXPECT_EQ(uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef*>(packed.data()),
                       static_cast<uLong>(packed.size())),
            Z_OK);
  std::vector<std::uint8_t> indices;
  for (int y = 0; y < screen_height; ++y) {
    const std::uint8_t* row = raw.data() + static_cast<std::size_t>(y) * row_bytes;
    for (int x = 0; x < screen_width; ++x) {
      indices.push_back(static_cast<std::uint8_t>((row[1 + x / 2] >> (x % 2 ? 0 : 4)) & 0x0F));
    }
  }
  return indices;
}

// The EGA colour nearest a screenshot's pixel: sixel names its colours in
// whole percent, so the terminal shows AA as AB.
std::uint8_t nearest_ega(const std::uint8_t* rgb) {
  std::uint8_t best = 0;
  int best_distance = 1 << 30;
  for (std::uint8_t i = 0; i < 16; ++i) {
    int distance = 0;
    for (int c = 0; c < 3; ++c) {
      const int d =
          static_cast<int>(rgb[c]) - static_cast<int>(ega_palette[i] >> (16 - 8 * c) & 0xFF);
      distance += d * d;
    }
    if (distance < best_distance) {
      best_distance = distance;
      best = i;
    }
  }
  return best;
}

pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
            const std::filesystem::path& output, int keep_fd = -1) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
  const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int null_in = open("/dev/null", O_RDONLY);
  dup2(null_in, STDIN_FILENO);
  dup2(out, STDOUT_FILENO);
  dup2(out, STDERR_FILENO);
  if (keep_fd >= 0) fcntl(keep_fd, F_SETFD, 0);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

// A virtual X display on a free display number.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(const TempDir& dir) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24",
                  "-nolisten", "tcp", "-noreset"},
                 {}, dir.path() / "xvfb.log", fds[1]);
    close(fds[1]);
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    const auto deadline = Clock::now() + 20s;
    while (Clock::now() < deadline && poll(&ready, 1, 100) >= 0) {
      char c = 0;
      if ((ready.revents & (POLLIN | POLLHUP)) == 0) continue;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  const std::string& name() const { return name_; }

  // Runs a command on this display; its standard output, trimmed.
  std::string run(const std::string& command) const {
    const std::string line = "DISPLAY=" + name_ + " timeout 20 " + command + " 2>/dev/null";
    std::string out;
    if (FILE* pipe = popen(line.c_str(), "r")) {
      char buffer[256];
      while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
      pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// The terminals' cells: larger than the game's 8 x 14, so that every game
// pixel is more than one of the terminal's and a pixel sampled in the
// middle of each scaled pixel is that pixel.
struct Cells {
  int width;
  int height;
};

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
  const std::vector<std::uint8_t> title = read_screen_indices(headless.screens_dir / "00001.png");
  const std::vector<std::string> grid = headless.screen_text(1);

  TempDir dir;
  VirtualDisplay display(dir);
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
  std::string window = display.run("xdotool search --sync --pid " + std::to_string(terminal_pid));
  if (window.find('\n') != std::string::npos) window = window.substr(0, window.find('\n'));
  ASSERT_FALSE(window.empty()) << read_file(dir.path() / "terminal.log");
  // The cells from the window's size: 80 x 25 of them, and perhaps a pixel
  // to spare at the right and the bottom.
  Cells cells{0, 0};
  std::istringstream geometry(display.run("xdotool getwindowgeometry --shell " + window));
  for (std::string line; std::getline(geometry, line);) {
    if (line.rfind("WIDTH=", 0) == 0) cells.width = std::stoi(line.substr(6)) / 80;
    if (line.rfind("HEIGHT=", 0) == 0) cells.height = std::stoi(line.substr(7)) / 25;
  }
  ASSERT_GE(cells.width, cell_width) << "cells narrower than the game's";
  ASSERT_GE(cells.height, cell_height) << "cells lower than the game's";
  const std::string crop =
      std::to_string(80 * cells.width) + "x" + std::to_string(25 * cells.height) + "+0+0";

  // The title screen comes once the key script's key is read; the
  // screenshot is taken until it shows it (or the time is up).
  const auto shot_file = dir.path() / "shot.rgb";
  const std::size_t shot_size = static_cast<std::size_t>(80 * cells.width * 25 * cells.height * 3);
  Comparison last;
  std::string shot;
  for (const auto until = Clock::now() + 20s; Clock::now() < until;
       std::this_thread::sleep_for(200ms)) {
    display.run("import -window " + window + " -crop " + crop +
                " -depth 8 rgb:" + shot_file.string());
    shot = read_file(shot_file);
    if (shot.size() != shot_size) continue;
    last = compare(shot, cells, rows, title, grid);
    if (last.differing * 1000 <= last.pixels) break;
  }
  kill(terminal_pid, SIGKILL);
  waitpid(terminal_pid, nullptr, 0);
  ASSERT_EQ(shot.size(), shot_size)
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

bool have(std::initializer_list<const char*> programs, std::string& missing) {
  for (const char* program : programs) {
    if (!installed(program)) {
      missing = program;
      return false;
    }
  }
  return true;
}

TEST(TermOnXDisplay, SixelPicturesInXtermShowTheHeadlessPixelsInThePictureCells) {
  std::string missing;
  if (!have({"Xvfb", "xterm", "xdotool", "import"}, missing)) {
    GTEST_SKIP() << missing << " is not installed (./test installs it)";
  }
  // misc-fixed 10 x 20, without a border; rows 0 to 23 (the last in blocks).
  expect_title_in_pixels(
      {"xterm", "-ti", "vt340", "-fn", "10x20", "-b", "0", "-geometry", "80x25+0+0", "-e"}, 24, {});
}

TEST(TermOnXDisplay, KittyPicturesShowTheHeadlessPixelsInThePictureCells) {
  std::string missing;
  if (!have({"Xvfb", "kitty", "xdotool", "import"}, missing)) {
    GTEST_SKIP() << missing << " is not installed (./test installs it)";
  }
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
