// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop window for real: the game runs in a virtual X display (Xvfb),
// real key events are typed into its window (xdotool), and screenshots of
// the window (ImageMagick's import) must show exactly what the headless
// runner draws for the same keys.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/icon.hpp"
#include "core/video_pages.hpp"
#include "support/run_game.hpp"
#include "support/screen_png.hpp"
#include "support/virtual_display.hpp"

namespace td::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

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

// A screen PNG as the game writes it, in RGB through its own palette.
Picture read_screen_picture(const std::filesystem::path& path) {
  const ScreenPng png = read_screen_png(path);
  Picture picture{png.width, png.height, {}};
  for (const std::uint8_t index : png.indices) {
    for (int c = 0; c < 3; ++c) {
      picture.rgb.push_back(
          static_cast<std::uint8_t>(png.palette.at(static_cast<std::size_t>(index * 3 + c))));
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

// The game in a window on a virtual display, with --screens so that the
// test knows which key wait it has reached.
class WindowedGame {
 public:
  // The sound goes nowhere, or into the file sound_file as raw samples;
  // title: the window's title at the first key wait, as xdotool matches it.
  WindowedGame(const VirtualDisplay& display, const TempDir& dir,
               const std::vector<std::string>& options,
               const std::filesystem::path& sound_file = {},
               const std::string& title = "^Tickertape Duel$")
      : display_(display), screens_(dir.path() / "window-screens") {
    std::vector<std::string> arguments = {TD_GAME_BINARY, "--frontend", "sdl", "--screens",
                                          screens_.string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    std::vector<std::string> environment = {"DISPLAY=" + display.name(), "SDL_AUDIODRIVER=dummy"};
    if (!sound_file.empty()) {
      environment = {"DISPLAY=" + display.name(), "SDL_AUDIODRIVER=disk",
                     "SDL_DISKAUDIOFILE=" + sound_file.string()};
    }
    // SDL's and X's libraries keep allocations to the end of the program;
    // the leak check stays on for the game everywhere else.
    environment.emplace_back("ASAN_OPTIONS=detect_leaks=0");
    // What the window remembers stays in the test's folder.
    environment.emplace_back("XDG_CONFIG_HOME=" + (dir.path() / "config").string());
    pid_ = spawn(arguments, environment, dir.path() / "window-output.txt");
    // SDL may make its window again as it sets up drawing: the window is
    // looked for once the game waits for its first key, when it is the one
    // that stays.
    if (reached_wait(0)) window_ = display.find_window("--name " + shell_quote(title));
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
  void keys(const std::string& xdotool_keys, int delay_ms = 40) const {
    display_.run("xdotool key --delay " + std::to_string(delay_ms) + " " + xdotool_keys);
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

  // Where the window's inside is on the screen and its size.
  struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Geometry&) const = default;
  };
  Geometry geometry() const {
    Geometry geometry;
    std::istringstream lines(display_.run("xwininfo -id " + window_));
    for (std::string line; std::getline(lines, line);) {
      const auto value = [&](const char* label) {
        const auto at = line.find(label);
        return at == std::string::npos ? -1 : std::stoi(line.substr(at + std::strlen(label)));
      };
      if (value("Absolute upper-left X:") >= 0) geometry.x = value("Absolute upper-left X:");
      if (value("Absolute upper-left Y:") >= 0) geometry.y = value("Absolute upper-left Y:");
      if (value("Width:") >= 0) geometry.width = value("Width:");
      if (value("Height:") >= 0) geometry.height = value("Height:");
    }
    return geometry;
  }
  // The geometry once it has settled on the one wanted, or the last seen.
  Geometry geometry_becomes(const Geometry& wanted) const {
    Geometry seen;
    const auto deadline = Clock::now() + 20s;
    do {
      seen = geometry();
      if (seen == wanted) break;
      std::this_thread::sleep_for(50ms);
    } while (Clock::now() < deadline);
    return seen;
  }
  // The window manager's frame around the window: left, right, top, bottom.
  std::array<int, 4> frame() const {
    std::array<int, 4> extents{};
    const std::string value = display_.run("xprop -id " + window_ + " _NET_FRAME_EXTENTS");
    const auto equals = value.find('=');
    if (equals == std::string::npos) return extents;
    std::istringstream numbers(value.substr(equals + 1));
    for (int& extent : extents) {
      numbers >> extent;
      numbers.ignore(1, ',');
    }
    return extents;
  }

  // The frame once the window manager has framed the window (or the last
  // seen, all zero, after 20 s).
  std::array<int, 4> frame_once_framed() const {
    std::array<int, 4> extents{};
    for (const auto deadline = Clock::now() + 20s; Clock::now() < deadline;) {
      extents = frame();
      if (extents != std::array<int, 4>{}) break;
      std::this_thread::sleep_for(50ms);
    }
    return extents;
  }

  Picture screenshot() const {
    Picture picture;
    std::tie(picture.width, picture.height) = display_.window_size(window_);
    const auto file = screens_.parent_path() / "shot.rgb";
    display_.run("import -window " + window_ + " -depth 8 rgb:" + file.string());
    const std::string bytes = read_file(file);
    picture.rgb.assign(bytes.begin(), bytes.end());
    return picture;
  }

  // The window shows the expected picture within 20 s (the first presented
  // frame may still be on its way to the X server).
  bool shows(const Picture& expected) const {
    const auto deadline = Clock::now() + 20s;
    do {
      if (screenshot() == expected) return true;
      std::this_thread::sleep_for(100ms);
    } while (Clock::now() < deadline);
    return false;
  }

  // A chord typed with its modifiers held down until it has taken effect
  // (or 20 s have passed): on a busy machine a chord let go at once has
  // reached the game as a plain key now and then.
  template <typename Done>
  void chord_held_until(const std::string& modifiers, const std::string& key,
                        const Done& done) const {
    display_.run("xdotool keydown " + modifiers + " key " + key);
    const auto deadline = Clock::now() + 20s;
    while (Clock::now() < deadline && !done()) std::this_thread::sleep_for(50ms);
    display_.run("xdotool keyup " + modifiers);
  }

  // Whether the game has the file open.
  bool has_open(const std::filesystem::path& file) const {
    std::error_code error;
    const auto wanted = std::filesystem::weakly_canonical(file, error);
    const std::filesystem::path fds = "/proc/" + std::to_string(pid_) + "/fd";
    for (const auto& fd : std::filesystem::directory_iterator(fds, error)) {
      if (std::filesystem::read_symlink(fd.path(), error) == wanted) return true;
    }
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
    const std::string missing = first_missing({"Xvfb", "xdotool", "import"});
    if (!missing.empty()) GTEST_SKIP() << missing << " is not installed";
    display_.emplace(dir_, "1600x1200");
    ASSERT_FALSE(display_->name().empty()) << read_file(dir_.path() / "xvfb.log");
  }

  // The headless runner's screen at key wait n after the key script.
  Picture headless_screen(const std::string& script, int n) {
    TempDir headless;
    const GameRun run = run_headless(headless, script);
    char name[16];
    std::snprintf(name, sizeof name, "%05d.png", n);
    return read_screen_picture(run.screens_dir / name);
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
  ASSERT_FALSE(game.window().empty()) << read_file(dir_.path() / "window-output.txt");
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
  ASSERT_FALSE(game.window().empty()) << read_file(dir_.path() / "window-output.txt");
  ASSERT_TRUE(game.reached_wait(0));
  const auto first_key = Clock::now();
  game.keys("space");
  ASSERT_TRUE(game.reached_wait(1));
  const auto wait_seen = Clock::now();
  std::this_thread::sleep_for(1s);  // the game left idle, not a wait for something
  const auto second_key = Clock::now();
  game.keys("Return");
  const IdleTime idle = idle_between(first_key, wait_seen, second_key, Clock::now());
  ASSERT_TRUE(game.reached_wait(2));
  game.keys("ctrl+x");
  ASSERT_EQ(game.exit_status(), 3);

  const std::vector<std::uint64_t> counts = recorded_poll_counts(recording);
  ASSERT_EQ(counts.size(), 3u) << read_file(recording);
  expect_polls_for_idle_time(counts[1], idle);
  expect_replays_to_the_same_game(recording, trace, dir_.path() / "window-screens");
}

TEST_F(SdlWindow, ClosingTheWindowLeavesAsCtrlXDoes) {
#ifndef TD_CLOSE_WINDOW
  GTEST_SKIP() << "no X11 development files to build the window closer";
#else
  WindowedGame game(*display_, dir_, {"--scale", "1", "--mute"});
  ASSERT_FALSE(game.window().empty()) << read_file(dir_.path() / "window-output.txt");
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
    ASSERT_FALSE(game.window().empty()) << read_file(dir_.path() / "window-output.txt");
    const Picture shot = game.screenshot();
    EXPECT_EQ(shot.width, 640);
    EXPECT_EQ(shot.height, 480);
  }
  std::filesystem::remove_all(dir_.path() / "window-screens");
  WindowedGame game(*display_, dir_, {"--scale", "2", "--aspect", "square"});
  ASSERT_FALSE(game.window().empty()) << read_file(dir_.path() / "window-output.txt");
  ASSERT_TRUE(game.reached_wait(0));
  game.keys("space");
  ASSERT_TRUE(game.reached_wait(1));
  EXPECT_TRUE(game.shows(enlarged(title, 2))) << "every pixel a 2 x 2 block";

  // A wider window than the picture: black bars left and right, and the
  // page's flat colours unchanged by the smoothing.
  display_->run("xdotool windowsize --sync " + game.window() + " 1000 400");
  bool letterboxed = false;
  for (const auto deadline = Clock::now() + 20s; !letterboxed && Clock::now() < deadline;) {
    const Picture shot = game.screenshot();
    if (shot.width != 1000 || shot.height != 400) {
      std::this_thread::sleep_for(100ms);
      continue;
    }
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

TEST_F(SdlWindow, ShowsTheGamesIcon) {
  WindowedGame game(*display_, dir_, {"--scale", "1", "--mute"});
  ASSERT_FALSE(game.window().empty()) << read_file(dir_.path() / "window-output.txt");
  // _NET_WM_ICON: the width, the height, then every pixel as 0xAARRGGBB;
  // asked until it is all there, since the game may set it once its window
  // is mapped.
  const IconPicture icon = draw_icon(64);
  std::string property;
  std::vector<std::uint32_t> values;
  for (const auto deadline = Clock::now() + 20s;
       values.size() != 2 + icon.pixels.size() && Clock::now() < deadline;) {
    property = display_->run("xprop -id " + game.window() + " -notype 32c _NET_WM_ICON");
    std::istringstream numbers(
        property.substr(std::min(property.find('='), property.size() - 1) + 1));
    values.clear();
    for (std::uint64_t value = 0; numbers >> value; numbers.ignore(1, ',')) {
      values.push_back(static_cast<std::uint32_t>(value));
    }
    if (values.size() != 2 + icon.pixels.size()) std::this_thread::sleep_for(100ms);
  }
  ASSERT_EQ(values.size(), 2 + icon.pixels.size()) << property.substr(0, 200);
  EXPECT_EQ(values[0], 64u);
  EXPECT_EQ(values[1], 64u);
  EXPECT_TRUE(std::equal(icon.pixels.begin(), icon.pixels.end(), values.begin() + 2));
}

TEST_F(SdlWindow, ItsOwnKeysNeverReachTheGame) {
  const auto trace = dir_.path() / "trace.txt";
  WindowedGame game(*display_, dir_, {"--scale", "1", "--trace", trace.string()});
  ASSERT_FALSE(game.window().empty()) << read_file(dir_.path() / "window-output.txt");
  ASSERT_TRUE(game.reached_wait(0));
  // Full screen and back, the sound off and on again, then a key.
  game.keys("alt+Return alt+Return ctrl+alt+m ctrl+alt+m space");
  ASSERT_TRUE(game.reached_wait(1));
  game.keys("ctrl+x");
  EXPECT_EQ(game.exit_status(), 3);
  std::vector<std::string> keys;
  std::istringstream lines(read_file(trace));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("key ", 0) == 0) keys.push_back(line);
  }
  EXPECT_EQ(keys, std::vector<std::string>{"key 20"});
}

// Watching a game back in the window: the title says how it plays, the
// watcher's keys never reach the game, and T hands it the keyboard.
TEST_F(SdlWindow, AWatchedGameSaysHowItPlaysInTheTitleAndTTakesItOver) {
  const auto trace = dir_.path() / "trace.txt";
  // Two long waits: the watcher's keys come in the first.
  const auto recording = dir_.write("game.keys", "3000:k 3000:k\n");
  WindowedGame game(*display_, dir_,
                    {"--scale", "1", "--mute", "--no-save", "--trace", trace.string(), "--watch",
                     recording.string()},
                    {}, "^Tickertape Duel - watching at speed 1$");
  ASSERT_FALSE(game.window().empty()) << read_file(dir_.path() / "window-output.txt");
  const auto title_becomes = [&](const std::string& title) {
    std::string shown;
    for (const auto until = Clock::now() + 20s; Clock::now() < until;
         std::this_thread::sleep_for(50ms)) {
      shown = display_->run("xdotool getwindowname " + game.window());
      if (shown == title) break;
    }
    return shown;
  };
  const struct {
    const char* keys;
    const char* title;
  } steps[] = {
      {"space", "Tickertape Duel - watching, paused"},
      {"plus space", "Tickertape Duel - watching at speed 2"},
      {"Right Right", "Tickertape Duel - watched to the end"},
      {"t", "Tickertape Duel"},
  };
  for (const auto& step : steps) {
    game.keys(step.keys);
    ASSERT_EQ(title_becomes(step.title), step.title) << "after " << step.keys;
  }
  game.keys("k");
  ASSERT_TRUE(game.reached_wait(3));
  game.keys("ctrl+x");
  EXPECT_EQ(game.exit_status(), 3);
  std::vector<std::string> keys;
  std::istringstream lines(read_file(trace));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("key ", 0) == 0) keys.push_back(line);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"key 6B", "key 6B", "key 6B"}))
      << "the two watched and the one typed";
}

// How many times the bell sounds in raw 16-bit samples: each ring is a run
// of samples that are not silent.
int rings_in(const std::string& samples) {
  int rings = 0;
  bool sounding = false;
  for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
    const bool silent = samples[i] == 0 && samples[i + 1] == 0;
    if (!silent && !sounding) ++rings;
    sounding = !silent;
  }
  return rings;
}

// Whether the samples hold a ring that has ended: sound, then silence.
bool rung_and_ended(const std::string& samples) {
  const std::size_t first_sound = samples.find_first_not_of('\0');
  if (first_sound == std::string::npos) return false;
  const std::size_t last_sound = samples.find_last_not_of('\0');
  return samples.size() - last_sound > 1000;
}

TEST_F(SdlWindow, CtrlAltMTurnsTheSoundOffAndOnAgainWithARing) {
  const auto sound = dir_.path() / "sound.raw";
  const auto trace = dir_.path() / "trace.txt";
  WindowedGame game(*display_, dir_, {"--scale", "1", "--trace", trace.string()}, sound);
  ASSERT_FALSE(game.window().empty()) << read_file(dir_.path() / "window-output.txt");
  ASSERT_TRUE(game.reached_wait(0));
  // The game rings as it starts, as the title screen shows and as the
  // players are asked for; the sound is off for the last two, and its
  // coming back rings. Each step waits out the ring before it. Turning the
  // sound off closes the sound device, and SDL's disk driver starts its
  // file afresh when the device opens again: the file holds what sounded
  // from then on.
  // The sound goes off with the first Ctrl+Alt+M, held while the starting
  // ring still has the sound device open (the mute itself shows nothing
  // outside); the second is held until the ring of the sound coming back
  // has been written.
  game.chord_held_until("ctrl+alt", "m", [&] { return !game.has_open(sound); });
  game.keys("space space", 400);
  ASSERT_TRUE(game.reached_wait(2));
  game.chord_held_until("ctrl+alt", "m", [&] { return rung_and_ended(read_file(sound)); });
  game.keys("ctrl+x");
  EXPECT_EQ(game.exit_status(), 3);
  const std::string lines = read_file(trace);
  int game_rings = 0;
  for (auto at = lines.find("bell\n"); at != std::string::npos; at = lines.find("bell\n", at + 1)) {
    ++game_rings;
  }
  EXPECT_EQ(game_rings, 3) << lines;  // at the start, the title screen and the question
  EXPECT_EQ(rings_in(read_file(sound)), 1) << "the sound back on, and none while it was off";
}

// The window under a real window manager (Debian's openbox), which frames
// it, places it and takes it to full screen.
class SdlWindowOnADesktop : public SdlWindow {
 protected:
  void SetUp() override {
    const std::string missing =
        first_missing({"Xvfb", "xdotool", "import", "openbox", "xprop", "xwininfo"});
    if (!missing.empty()) GTEST_SKIP() << missing << " is not installed";
  }
  void start_desktop(const std::string& size) {
    display_.emplace(dir_, size, true);
    ASSERT_FALSE(display_->name().empty()) << read_file(dir_.path() / "xvfb.log");
    ASSERT_TRUE(display_->has_window_manager()) << read_file(dir_.path() / "openbox.log");
  }
};

// The root window: the whole screen.
Picture root_screenshot(const VirtualDisplay& display, const TempDir& dir, int width, int height) {
  const auto file = dir.path() / "root.rgb";
  display.run("import -window root -depth 8 rgb:" + file.string());
  const std::string bytes = read_file(file);
  return {width, height, std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
}

// Whether the screen shows the page as the 4:3 picture, as large as the
// screen's height allows and centred, with black bars at the sides: every
// screen pixel whose page pixel lies amid pixels of its own colour shows
// exactly that colour (at the edges between colours the smoothing of the
// scaling may blend them), and there are enough such pixels to tell.
::testing::AssertionResult shows_centred(const Picture& screen, const Picture& page) {
  if (screen.rgb.size() != static_cast<std::size_t>(screen.width * screen.height * 3)) {
    return ::testing::AssertionFailure() << "no screenshot";
  }
  const int picture_width = static_cast<int>(std::lround(screen.height * 4.0 / 3.0));
  const int left = (screen.width - picture_width) / 2;
  const auto black = std::array<std::uint8_t, 3>{0, 0, 0};
  int checked = 0;
  for (int y = 0; y < screen.height; ++y) {
    for (int x = 0; x < screen.width; ++x) {
      if (x < left || x >= left + picture_width) {
        if (screen.at(x, y) != black) {
          return ::testing::AssertionFailure() << "the bar is not black at " << x << "," << y;
        }
        continue;
      }
      const int page_x = (x - left) * page.width / picture_width;
      const int page_y = y * page.height / screen.height;
      bool amid_its_colour = true;
      for (int dy = -1; dy <= 1 && amid_its_colour; ++dy) {
        for (int dx = -1; dx <= 1 && amid_its_colour; ++dx) {
          const int nx = std::clamp(page_x + dx, 0, page.width - 1);
          const int ny = std::clamp(page_y + dy, 0, page.height - 1);
          amid_its_colour = page.at(nx, ny) == page.at(page_x, page_y);
        }
      }
      if (!amid_its_colour) continue;
      if (screen.at(x, y) != page.at(page_x, page_y)) {
        return ::testing::AssertionFailure() << "screen pixel " << x << "," << y
                                             << " is not page pixel " << page_x << "," << page_y;
      }
      ++checked;
    }
  }
  if (checked < picture_width * screen.height / 2) {
    return ::testing::AssertionFailure() << "only " << checked << " pixels could be compared";
  }
  return ::testing::AssertionSuccess();
}

TEST_F(SdlWindowOnADesktop, FullScreenFillsTheScreenWithThePictureCentredAndBlackBars) {
  start_desktop("1280x800");
  const Picture title = headless_screen("Space", 1);
  const struct {
    const char* how;
    std::vector<std::string> options;
    const char* keys;
  } ways[] = {
      {"--fullscreen", {"--scale", "1", "--fullscreen"}, "space"},
      {"Alt+Enter", {"--scale", "1"}, "space alt+Return"},
  };
  for (const auto& way : ways) {
    std::filesystem::remove_all(dir_.path() / "window-screens");
    WindowedGame game(*display_, dir_, way.options);
    ASSERT_FALSE(game.window().empty()) << read_file(dir_.path() / "window-output.txt");
    ASSERT_TRUE(game.reached_wait(0)) << way.how;
    game.keys(way.keys);
    ASSERT_TRUE(game.reached_wait(1)) << way.how;
    EXPECT_EQ(game.geometry_becomes({0, 0, 1280, 800}), (WindowedGame::Geometry{0, 0, 1280, 800}))
        << way.how;
    ::testing::AssertionResult shown = ::testing::AssertionFailure();
    const auto deadline = Clock::now() + 20s;
    do {
      shown = shows_centred(root_screenshot(*display_, dir_, 1280, 800), title);
      if (!shown) std::this_thread::sleep_for(100ms);
    } while (!shown && Clock::now() < deadline);
    EXPECT_TRUE(shown) << way.how;
    game.keys("ctrl+x");
    EXPECT_EQ(game.exit_status(), 3) << way.how;
  }
}

TEST_F(SdlWindowOnADesktop, AltEnterTwiceBringsTheWindowBackWhereItWas) {
  start_desktop("1280x800");
  WindowedGame game(*display_, dir_, {"--scale", "1", "--mute"});
  ASSERT_FALSE(game.window().empty()) << read_file(dir_.path() / "window-output.txt");
  ASSERT_TRUE(game.reached_wait(0));
  // Moved by the player first, so that the place is not one the window
  // would get anyway.
  display_->run("xdotool windowmove --sync " + game.window() + " 40 60");
  const WindowedGame::Geometry before = game.geometry();
  ASSERT_EQ(before.width, 640);
  ASSERT_EQ(before.height, 480);
  game.keys("alt+Return");
  EXPECT_EQ(game.geometry_becomes({0, 0, 1280, 800}), (WindowedGame::Geometry{0, 0, 1280, 800}));
  game.keys("alt+Return");
  EXPECT_EQ(game.geometry_becomes(before), before);
  game.keys("ctrl+x");
  EXPECT_EQ(game.exit_status(), 3);
}

TEST_F(SdlWindowOnADesktop, AScaleBeyondTheScreenOpensTheLargestThatFitsAndSaysSo) {
  start_desktop("1024x768");
  WindowedGame game(*display_, dir_, {"--scale", "16", "--mute", "--no-save"});
  ASSERT_FALSE(game.window().empty()) << read_file(dir_.path() / "window-output.txt");
  ASSERT_TRUE(game.reached_wait(0));
  const auto [left, right, top, bottom] = game.frame_once_framed();
  const WindowedGame::Geometry inside = game.geometry();
  EXPECT_EQ(inside.width, 640);
  EXPECT_EQ(inside.height, 480);
  EXPECT_GE(inside.x - left, 0);
  EXPECT_GE(inside.y - top, 0);
  EXPECT_LE(inside.x + inside.width + right, 1024);
  EXPECT_LE(inside.y + inside.height + bottom, 768);
  game.keys("ctrl+x");
  EXPECT_EQ(game.exit_status(), 3);
  const std::string output = read_file(dir_.path() / "window-output.txt");
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
  EXPECT_NE(output.find("--scale 16 does not fit the screen"), std::string::npos) << output;
  EXPECT_NE(output.find("the window opens at --scale 1\n"), std::string::npos) << output;
}

}  // namespace
}  // namespace td::testing
