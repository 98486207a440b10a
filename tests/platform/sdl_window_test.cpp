// The desktop window for real: the game runs in a virtual X display (Xvfb),
// real key events are typed into its window (xdotool), and screenshots of
// the window (ImageMagick's import) must show exactly what the headless
// runner draws for the same keys.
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

std::string read_all(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// One RGB picture, three bytes a pixel.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  std::array<std::uint8_t, 3> at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(x)) *
                          3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
  bool operator==(const Picture&) const = default;
};

std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Reads a screen PNG as the game writes it (4-bit indexed, no filters) into
// RGB through its own palette chunk.
Picture read_screen_png(const std::filesystem::path& path) {
  const std::string file = read_all(path);
  Picture picture;
  std::string palette;
  std::string packed;
  for (std::size_t at = 8; at + 8 <= file.size();) {
    const std::uint32_t length = big_endian(file, at);
    const std::string type = file.substr(at + 4, 4);
    const std::string data = file.substr(at + 8, length);
    if (type == "IHDR") {
      picture.width = static_cast<int>(big_endian(data, 0));
      picture.height = static_cast<int>(big_endian(data, 4));
      EXPECT_EQ(data[8], 4) << "bit depth";
      EXPECT_EQ(data[9], 3) << "indexed colour";
    }
    if (type == "PLTE") palette = data;
    if (type == "IDAT") packed += data;
    at += 12 + length;
  }
  const std::size_t row_bytes = static_cast<std::size_t>(picture.width) / 2 + 1;
  std::vector<std::uint8_t> raw(row_bytes * static_cast<std::size_t>(picture.height));
  uLongf raw_size = static_cast<uLongf>(raw.size());
  EXPECT_EQ(uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef*>(packed.data()),
                       static_cast<uLong>(packed.size())),
            Z_OK);
  for (int y = 0; y < picture.height; ++y) {
    const std::uint8_t* row = raw.data() + static_cast<std::size_t>(y) * row_bytes;
    EXPECT_EQ(row[0], 0) << "filter of row " << y;
    for (int x = 0; x < picture.width; ++x) {
      const int index = (row[1 + x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
      for (int c = 0; c < 3; ++c) {
        picture.rgb.push_back(
            static_cast<std::uint8_t>(palette.at(static_cast<std::size_t>(index * 3 + c))));
      }
    }
  }
  return picture;
}

// The same picture with every pixel made a factor x factor block.
Picture enlarged(const Picture& picture, int factor) {
  Picture big{picture.width * factor, picture.height * factor, {}};
  for (int y = 0; y < big.height; ++y) {
    for (int x = 0; x < big.width; ++x) {
      const auto pixel = picture.at(x / factor, y / factor);
      big.rgb.insert(big.rgb.end(), pixel.begin(), pixel.end());
    }
  }
  return big;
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

// A virtual X display of its own for each test, on a free display number.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(const TempDir& dir) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1600x1200x24",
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

// The game in a window on a virtual display, with --screens so that the
// test knows which key wait it has reached.
class WindowedGame {
 public:
  WindowedGame(const VirtualDisplay& display, const TempDir& dir,
               const std::vector<std::string>& options)
      : display_(display), screens_(dir.path() / "window-screens") {
    std::vector<std::string> arguments = {TD_GAME_BINARY, "--frontend", "sdl", "--screens",
                                          screens_.string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    // SDL's and X's libraries keep allocations to the end of the program;
    // the leak check stays on for the game everywhere else.
    pid_ =
        spawn(arguments,
              {"DISPLAY=" + display.name(), "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"},
              dir.path() / "window-output.txt");
    window_ = display.run("xdotool search --sync --name '^Tickertape Duel$'");
    if (window_.find('\n') != std::string::npos) window_ = window_.substr(0, window_.find('\n'));
    if (!window_.empty()) display.run("xdotool windowfocus --sync " + window_);
  }
  ~WindowedGame() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  WindowedGame(const WindowedGame&) = delete;
  WindowedGame& operator=(const WindowedGame&) = delete;

  const std::string& window() const { return window_; }

  // Real key events, typed into the focused window.
  void keys(const std::string& xdotool_keys) const {
    display_.run("xdotool key --delay 40 " + xdotool_keys);
  }

  bool reached_wait(int n, std::chrono::seconds limit = 20s) const {
    char name[16];
    std::snprintf(name, sizeof name, "%05d.png", n);
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
      if (std::filesystem::exists(screens_ / name)) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  Picture screenshot() const {
    const std::string size = display_.run("xdotool getwindowgeometry --shell " + window_);
    Picture picture;
    std::istringstream lines(size);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("WIDTH=", 0) == 0) picture.width = std::stoi(line.substr(6));
      if (line.rfind("HEIGHT=", 0) == 0) picture.height = std::stoi(line.substr(7));
    }
    const auto file = screens_.parent_path() / "shot.rgb";
    display_.run("import -window " + window_ + " -depth 8 rgb:" + file.string());
    const std::string bytes = read_all(file);
    picture.rgb.assign(bytes.begin(), bytes.end());
    return picture;
  }

  // The window shows the expected picture within a few seconds (the first
  // presented frame may still be on its way to the X server).
  bool shows(const Picture& expected) const {
    const auto deadline = Clock::now() + 5s;
    do {
      if (screenshot() == expected) return true;
      std::this_thread::sleep_for(100ms);
    } while (Clock::now() < deadline);
    return false;
  }

  // The exit status, or -1 if the game is still running after the limit.
  int exit_status(std::chrono::seconds limit = 20s) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(20ms);
    }
    return -1;
  }

 private:
  const VirtualDisplay& display_;
  std::filesystem::path screens_;
  pid_t pid_ = -1;
  std::string window_;
};

class SdlWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"Xvfb", "xdotool", "import"}) {
      if (!installed(program)) GTEST_SKIP() << program << " is not installed";
    }
    display_.emplace(dir_);
    ASSERT_FALSE(display_->name().empty()) << read_all(dir_.path() / "xvfb.log");
  }

  // The headless runner's screen at key wait n after the key script.
  Picture headless_screen(const std::string& script, int n) {
    TempDir headless;
    const GameRun run = run_headless(headless, script);
    char name[16];
    std::snprintf(name, sizeof name, "%05d.png", n);
    return read_screen_png(run.screens_dir / name);
  }

  TempDir dir_;
  std::optional<VirtualDisplay> display_;
};

TEST_F(SdlWindow, TitleAndSetUpScreensAsTheHeadlessRunnerDrawsThemThenCtrlXLeaves) {
  const Picture title = headless_screen("Space", 1);
  const Picture names = headless_screen("Space Enter 2 \"Ann\" Enter \"Bo\"", 9);
  ASSERT_EQ(title.width, screen_width);
  ASSERT_EQ(title.height, screen_height);

  WindowedGame game(*display_, dir_, {"--scale", "1", "--aspect", "square"});
  ASSERT_FALSE(game.window().empty()) << read_all(dir_.path() / "window-output.txt");
  ASSERT_TRUE(game.reached_wait(0));
  game.keys("space");
  ASSERT_TRUE(game.reached_wait(1));
  EXPECT_TRUE(game.shows(title)) << "the title screen";
  // The typed names are drawn on the displayed page while the dialogue
  // waits, so each must show without a page switch.
  game.keys("Return 2 shift+a n n Return shift+b o");
  ASSERT_TRUE(game.reached_wait(9));
  EXPECT_TRUE(game.shows(names)) << "the set-up screen with the typed names";
  game.keys("ctrl+x");
  EXPECT_EQ(game.exit_status(), 3);
}

TEST_F(SdlWindow, AnIdleWaitIsRecordedAsItsMillisecondsAndTheGameReplaysHeadless) {
  const auto recording = dir_.path() / "recorded.keys";
  const auto trace = dir_.path() / "trace.txt";
  WindowedGame game(
      *display_, dir_,
      {"--scale", "1", "--mute", "--record", recording.string(), "--trace", trace.string()});
  ASSERT_FALSE(game.window().empty()) << read_all(dir_.path() / "window-output.txt");
  ASSERT_TRUE(game.reached_wait(0));
  game.keys("space");
  ASSERT_TRUE(game.reached_wait(1));
  const auto idle_from = Clock::now();
  std::this_thread::sleep_for(3s);
  const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - idle_from);
  game.keys("Return");
  ASSERT_TRUE(game.reached_wait(2));
  game.keys("ctrl+x");
  ASSERT_EQ(game.exit_status(), 3);

  const std::vector<std::uint64_t> counts = recorded_poll_counts(recording);
  ASSERT_EQ(counts.size(), 3u) << read_all(recording);
  expect_polls_for_idle_time(counts[1], idle);
  expect_replays_to_the_same_game(recording, trace, dir_.path() / "window-screens");
}

TEST_F(SdlWindow, ClosingTheWindowLeavesAsCtrlXDoes) {
#ifndef TD_CLOSE_WINDOW
  GTEST_SKIP() << "no X11 development files to build the window closer";
#else
  WindowedGame game(*display_, dir_, {"--scale", "1", "--mute"});
  ASSERT_FALSE(game.window().empty()) << read_all(dir_.path() / "window-output.txt");
  ASSERT_TRUE(game.reached_wait(0));
  ASSERT_EQ(std::system((std::string("DISPLAY=") + display_->name() + " " + TD_CLOSE_WINDOW + " " +
                         game.window())
                            .c_str()),
            0);
  EXPECT_EQ(game.exit_status(), 3);
#endif
}

TEST_F(SdlWindow, ScaledCrisplyAndLetterboxedAtAnySize) {
  const Picture title = headless_screen("Space", 1);
  {
    // The 4:3 shape of the old monitors by default.
    WindowedGame game(*display_, dir_, {"--scale", "1"});
    ASSERT_FALSE(game.window().empty()) << read_all(dir_.path() / "window-output.txt");
    const Picture shot = game.screenshot();
    EXPECT_EQ(shot.width, 640);
    EXPECT_EQ(shot.height, 480);
  }
  std::filesystem::remove_all(dir_.path() / "window-screens");
  WindowedGame game(*display_, dir_, {"--scale", "2", "--aspect", "square"});
  ASSERT_FALSE(game.window().empty()) << read_all(dir_.path() / "window-output.txt");
  ASSERT_TRUE(game.reached_wait(0));
  game.keys("space");
  ASSERT_TRUE(game.reached_wait(1));
  EXPECT_TRUE(game.shows(enlarged(title, 2))) << "every pixel a 2 x 2 block";

  // A wider window than the picture: black bars left and right, and the
  // page's flat colours unchanged by the smoothing.
  display_->run("xdotool windowsize --sync " + game.window() + " 1000 400");
  bool letterboxed = false;
  for (int attempt = 0; attempt < 50 && !letterboxed; ++attempt) {
    const Picture shot = game.screenshot();
    if (shot.width != 1000 || shot.height != 400) continue;
    // 400 lines tall, so 400 x 640 / 350 = 731 wide, 134 black columns each side.
    const auto black = std::array<std::uint8_t, 3>{0, 0, 0};
    letterboxed = shot.at(0, 200) == black && shot.at(133, 200) == black &&
                  shot.at(999, 200) == black && shot.at(866, 200) == black &&
                  shot.at(150, 5) == title.at(9, 4) && shot.at(850, 5) == title.at(630, 4) &&
                  shot.at(500, 200) != black;
    if (!letterboxed) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(letterboxed);
  game.keys("ctrl+x");
  EXPECT_EQ(game.exit_status(), 3);
}

}  // namespace
}  // namespace td::testing
