// SPDX-License-Identifier: GPL-3.0-or-later
// The window's size and sharpness for real, under a window manager (Debian's
// openbox) on virtual screens of several sizes: the size it opens at, the
// place, full screen and sound it remembers from one start to the next, and
// screenshots of the page scaled to sizes that are no whole multiple of it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/window_settings.hpp"
#include "core/page_pixels.hpp"
#include "core/video_pages.hpp"
#include "support/run_game.hpp"
#include "support/screen_png.hpp"
#include "support/virtual_display.hpp"

namespace td::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Colour = std::array<int, 3>;

// An RGB picture, as the screen or the headless runner shows it.
struct Picture {
  int width = 0;
  int height = 0;
  // Row after row from the top left, width times height of them. at() relies on that order and
  // does not check its arguments, so x and y must lie inside the picture.
  std::vector<Colour> pixels;
  const Colour& at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

// Turns a picture with a palette into plain colours, so that it can be compared with a screenshot.
// Each index picks three bytes of the palette: index 2 reads bytes 6, 7 and 8.
Picture read_screen_picture(const std::filesystem::path& path) {
  const ScreenPng png = read_screen_png(path);
  Picture picture{png.width, png.height, {}};
  for (const std::uint8_t index : png.indices) {
    Colour colour{};
    for (std::size_t c = 0; c < 3; ++c) {
      colour[c] = static_cast<unsigned char>(png.palette.at(index * 3u + c));
    }
    picture.pixels.push_back(colour);
  }
  return picture;
}

// A screenshot of a window (or of the root window: the whole screen).
Picture screenshot(const VirtualDisplay& display, const TempDir& dir, const std::string& window,
                   int width, int height) {
  const auto file = dir.path() / "shot.rgb";
  // Every shot uses the same file name. Without this, an import that fails would leave the shot
  // before it to be read as the new one.
  std::filesystem::remove(file);
  display.run("import -window " + window + " -depth 8 rgb:" + file.string());
  const std::string bytes = read_file(file);
  Picture picture{width, height, {}};
  // Three bytes for each pixel, so 640 x 480 must give 921600. Any other length means that the
  // import failed or the window has another size; the empty picture tells the caller to try again.
  if (bytes.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
    return {};
  }
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // The casts keep channel values from 128 up positive where char is signed.
    picture.pixels.push_back({static_cast<unsigned char>(bytes[i]),
                              static_cast<unsigned char>(bytes[i + 1]),
                              static_cast<unsigned char>(bytes[i + 2])});
  }
  return picture;
}

// The inside of a window on the screen, without the window manager's frame. Initialisers give the
// place first and then the size.
struct Geometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Geometry&) const = default;
};

// Lets a failed comparison print {100, 150, 1000, 700} as "1000 x 700 at 100, 150".
std::ostream& operator<<(std::ostream& out, const Geometry& g) {
  return out << g.width << " x " << g.height << " at " << g.x << ", " << g.y;
}

// The game in a window of a virtual desktop, its settings and saved games
// in the test's folder.
class DesktopGame {
 public:
  // Starts the game and returns once its window was looked for and, if found, has the focus. When
  // no window was found window() stays empty, which a test must check before it does anything else
  // with the game.
  DesktopGame(const VirtualDisplay& display, const TempDir& dir,
              const std::vector<std::string>& options)
      : display_(display),
        screens_(dir.path() / ("screens-" + std::to_string(++runs_))),
        output_(dir.path() / "window-output.txt") {
    std::vector<std::string> arguments = {TD_GAME_BINARY, "--frontend", "sdl", "--screens",
                                          screens_.string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    pid_ =
        spawn(arguments,
              {"DISPLAY=" + display.name(), "SDL_AUDIODRIVER=dummy",
               // SDL's and X's libraries keep allocations to the end.
               "ASAN_OPTIONS=detect_leaks=0", "XDG_CONFIG_HOME=" + (dir.path() / "config").string(),
               "XDG_STATE_HOME=" + (dir.path() / "state").string()},
              output_);
    window_ = display.find_window("--name '^Tickertape Duel$'");
    // The keys are sent to whatever window has the focus, so they would miss the game without
    // this.
    if (!window_.empty()) display.run("xdotool windowfocus --sync " + window_);
  }
  // Ends a game that a failed test left running and collects it, so that it does not stay on the
  // display for the next one. Once ending() has collected the process, pid_ is -1 and nothing is
  // sent to a number that may belong to another process by then.
  ~DesktopGame() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // A copy would kill and wait for the same process a second time.
  DesktopGame(const DesktopGame&) = delete;
  DesktopGame& operator=(const DesktopGame&) = delete;

  const std::string& window() const { return window_; }
  std::string output() const { return read_file(output_); }

  // Takes several keys separated by spaces, with the names xdotool knows, such as "alt+Return
  // space".
  void keys(const std::string& xdotool_keys) const {
    display_.run("xdotool key --delay 40 " + xdotool_keys);
  }

  // Waits up to 20 s for the picture with the number n in this game's own folder: for 10 that is
  // 00010.png. The numbers start at 0, before the first key.
  bool reached_wait(int n) const {
    char name[16];
    std::snprintf(name, sizeof name, "%05d.png", n);
    const auto deadline = Clock::now() + 20s;
    while (Clock::now() < deadline) {
      if (std::filesystem::exists(screens_ / name)) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  // Where the window's inside is on the screen, and its size.
  Geometry geometry() const {
    Geometry geometry;
    std::istringstream lines(display_.run("xwininfo -id " + window_));
    for (std::string line; std::getline(lines, line);) {
      // Looks for a label in the line and reads the number behind it; atoi skips the blanks
      // between them. A line without the label leaves the field alone, so a window that cannot be
      // asked about gives zeros.
      const auto value = [&](const char* label, int& into) {
        const auto at = line.find(label);
        if (at != std::string::npos) into = std::atoi(line.c_str() + at + std::strlen(label));
      };
      value("Absolute upper-left X:", geometry.x);
      value("Absolute upper-left Y:", geometry.y);
      value("Width:", geometry.width);
      value("Height:", geometry.height);
    }
    return geometry;
  }
  // The geometry once it is as wanted, or the last seen after a while.
  Geometry geometry_until(const std::function<bool(const Geometry&)>& wanted) const {
    // Asks at least once and hands back what it saw last, even when that is not what was wanted,
    // so the caller has to compare again and can show the real geometry in its message.
    Geometry seen;
    const auto deadline = Clock::now() + 10s;
    do {
      seen = geometry();
      if (wanted(seen)) break;
      std::this_thread::sleep_for(50ms);
    } while (Clock::now() < deadline);
    return seen;
  }
  Geometry geometry_becomes(const Geometry& wanted) const {
    return geometry_until([&](const Geometry& seen) { return seen == wanted; });
  }
  // The window manager's frame: left, right, top, bottom.
  std::array<int, 4> frame() const {
    // Stays at four zeros when the window has no such property, as with a window that has no
    // frame. A value of "= 1, 1, 20, 5" is read as left 1, right 1, top 20 and bottom 5.
    std::array<int, 4> extents{};
    const std::string value = display_.run("xprop -id " + window_ + " _NET_FRAME_EXTENTS");
    const auto equals = value.find('=');
    if (equals == std::string::npos) return extents;
    std::istringstream numbers(value.substr(equals + 1));
    for (int& extent : extents) {
      numbers >> extent;
      // Steps over the comma, which would otherwise make the next number fail to read.
      numbers.ignore(1, ',');
    }
    return extents;
  }

  int exit_status() {
    // A game ended by a signal gives -1 as one still running does, so a crash cannot pass for an
    // exit status: signal 11 comes as 139 and is turned down here.
    const int ended = ending();
    return ended >= 0 && ended < 128 ? ended : -1;
  }
  // How the game ended within 20 s: its exit status, or 128 + the number
  // of the signal that ended it; -1 while it still runs.
  int ending() {
    const auto deadline = Clock::now() + 20s;
    while (Clock::now() < deadline) {
      int status = 0;
      // WNOHANG makes this a question and not a wait, so that a game that hangs fails the test
      // after 20 s instead of blocking it.
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // The process is collected and its number free for others, so the destructor must leave it
        // alone.
        pid_ = -1;
        if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(20ms);
    }
    return -1;
  }
  void send_signal(int signal_number) const { kill(pid_, signal_number); }

 private:
  // Counts the games of the whole test program, which gives each its own folder for screens. In a
  // shared folder reached_wait(0) would find the picture of the game before and return too early.
  static inline int runs_ = 0;
  const VirtualDisplay& display_;
  std::filesystem::path screens_;
  std::filesystem::path output_;
  pid_t pid_ = -1;
  std::string window_;
};

class SdlWindowSizes : public ::testing::Test {
 protected:
  // Skips instead of failing where a tool is missing, since these tests need a real X server, a
  // window manager and the programs that ask about windows.
  void SetUp() override {
    const std::string missing =
        first_missing({"Xvfb", "xdotool", "import", "openbox", "xprop", "xwininfo"});
    if (!missing.empty()) GTEST_SKIP() << missing << " is not installed";
  }
  // Ends the desktop there was and starts one of the given size. A failed assertion here marks the
  // test as failed but returns only from this function.
  void start_desktop(const std::string& size) {
    display_.reset();
    display_.emplace(dir_, size, true);
    ASSERT_FALSE(display_->name().empty()) << read_file(dir_.path() / "xvfb.log");
    ASSERT_TRUE(display_->has_window_manager()) << read_file(dir_.path() / "openbox.log");
  }
  // Must match the XDG_CONFIG_HOME that DesktopGame gives the game, as the tests write, read and
  // remove this file themselves.
  std::filesystem::path settings_file() const {
    return dir_.path() / "config" / "tickertape-duel" / "settings";
  }
  // Reads the settings with the program's own parser. Every line it complains about fails the
  // test, so this is for files the game has written, not for the one with a wrong line in it.
  WindowState remembered() const {
    return parse_settings(read_file(settings_file()), [](int line, const std::string& why) {
      ADD_FAILURE() << "settings line " << line << ": " << why;
    });
  }

  // Declared before the display so that it is destroyed after it: the display works with this
  // folder.
  TempDir dir_;
  std::optional<VirtualDisplay> display_;
};

TEST_F(SdlWindowSizes, OpensAsLargeAsTheScreenHoldsInThePicturesShape) {
  const struct {
    const char* screen;
    int width;
    int height;
  } screens[] = {{"1280x1024", 1280, 1024},
                 {"1024x768", 1024, 768},
                 {"1920x1080", 1920, 1080},
                 {"800x600", 800, 600}};
  for (const auto& screen : screens) {
    std::filesystem::remove(settings_file());  // nothing remembered from the screen before
    start_desktop(screen.screen);
    DesktopGame game(*display_, dir_, {"--mute", "--no-save"});
    ASSERT_FALSE(game.window().empty()) << game.output();
    ASSERT_TRUE(game.reached_wait(0)) << screen.screen;
    const auto [left, right, top, bottom] = game.frame();
    // The room for the window's inside is the screen less the frame, since the frame has to fit on
    // the screen too.
    const int room_width = screen.width - left - right;
    const int room_height = screen.height - top - bottom;
    // As wide or as tall as the room, 4:3 within a pixel.
    const auto largest = [&](const Geometry& g) {
      // Four times the height is set against three times the width to stay in whole numbers. One
      // pixel of height too many or too few changes the difference by 4, hence the limit: 1278 x
      // 958 gives 3834 - 3832 = 2 and passes.
      return (g.width == room_width || g.height == room_height) &&
             std::abs(g.width * 3 - g.height * 4) <= 4;
    };
    // The window manager may place and size the window a moment after it appears, so the geometry
    // is asked for until it fits.
    const Geometry inside = game.geometry_until(largest);
    EXPECT_TRUE(largest(inside)) << screen.screen << ": " << inside << ", room " << room_width
                                 << " x " << room_height;
    // The geometry is that of the inside, so the frame's sides are taken off or added to find the
    // window's outer edges.
    EXPECT_GE(inside.x - left, 0) << screen.screen;
    EXPECT_GE(inside.y - top, 0) << screen.screen;
    EXPECT_LE(inside.x + inside.width + right, screen.width) << screen.screen;
    EXPECT_LE(inside.y + inside.height + bottom, screen.height) << screen.screen;
    game.keys("ctrl+x");
    // Leaving with Ctrl-X ends the game with status 3, here and in the other tests; a crash or a
    // hang would give -1.
    EXPECT_EQ(game.exit_status(), 3) << screen.screen;
    EXPECT_EQ(game.output(), "") << screen.screen;
  }
}

// Three games share one settings file: the first starts from a file written here, the second
// continues the first one's saved game, and the third has options that go against what is
// remembered. Each depends on what the one before left behind.
TEST_F(SdlWindowSizes, OpensAsItWasLeftAgainAndOnContinuingButTheCommandLineWins) {
  start_desktop("1280x1024");
  std::filesystem::create_directories(settings_file().parent_path());
  {
    std::FILE* file = std::fopen(settings_file().c_str(), "w");
    ASSERT_NE(file, nullptr);
    // The fifth line is wrong on purpose. The game must name it and still use the four lines above
    // it.
    std::fputs("width = 1000\nheight = 700\nx = 100\ny = 150\nfullscreen = perhaps\n", file);
    std::fclose(file);
  }
  const Geometry left_at{100, 150, 1000, 700};
  std::string saved_game;
  {
    DesktopGame game(*display_, dir_, {});
    ASSERT_FALSE(game.window().empty()) << game.output();
    ASSERT_TRUE(game.reached_wait(0));
    EXPECT_EQ(game.geometry_becomes(left_at), left_at) << "where the file says";
    // Full screen and the sound off, then the players, so that there is
    // a game to continue.
    game.keys("alt+Return ctrl+alt+m space Return 2 shift+a n n Return shift+b o Return");
    // The first two of the twelve keys are the window's own, for full screen and sound. The other
    // ten reach the game, so the wait after the last of them has the number 10.
    ASSERT_TRUE(game.reached_wait(10));
    EXPECT_EQ(game.geometry_becomes({0, 0, 1280, 1024}), (Geometry{0, 0, 1280, 1024}));
    game.keys("ctrl+x");
    EXPECT_EQ(game.exit_status(), 3);
    const std::string output = game.output();
    EXPECT_EQ(output.find("tickertape-duel: " + settings_file().string() +
                          ":5: \"fullscreen\" cannot be \"perhaps\"; the line is passed over\n"),
              0u)
        << output;
    // Searches behind the first line: no other line of the settings may be complained about.
    EXPECT_EQ(output.find("settings", output.find('\n')), std::string::npos) << output;
    const std::string play_on = "--continue ";
    const auto named = output.find(play_on);
    ASSERT_NE(named, std::string::npos) << output;
    // The saved game's name runs from behind "--continue " to the end of that line, so the length
    // is the distance to the newline less the option itself.
    saved_game =
        output.substr(named + play_on.size(), output.find('\n', named) - named - play_on.size());
  }
  const WindowState first = remembered();
  // Full screen must not overwrite the window's place, or the next game would have nothing to go
  // back to.
  EXPECT_EQ(first.place, (WindowPlace{100, 150, 1000, 700})) << "the place from before full screen";
  EXPECT_TRUE(first.fullscreen);
  EXPECT_FALSE(first.sound_on);
  {
    DesktopGame game(*display_, dir_, {"--continue", saved_game});
    ASSERT_FALSE(game.window().empty()) << game.output();
    EXPECT_EQ(game.geometry_becomes({0, 0, 1280, 1024}), (Geometry{0, 0, 1280, 1024}))
        << "full screen again";
    game.keys("alt+Return");
    EXPECT_EQ(game.geometry_becomes(left_at), left_at) << "and the window where it was";
    game.keys("ctrl+x");
    EXPECT_EQ(game.exit_status(), 3);
  }
  EXPECT_FALSE(remembered().fullscreen);
  {
    // Here the settings say window and 1000 x 700, so both full screen and the size afterwards can
    // only come from the options.
    DesktopGame game(*display_, dir_, {"--scale", "1", "--fullscreen", "--no-save"});
    ASSERT_FALSE(game.window().empty()) << game.output();
    ASSERT_TRUE(game.reached_wait(0));
    EXPECT_EQ(game.geometry_becomes({0, 0, 1280, 1024}), (Geometry{0, 0, 1280, 1024}))
        << "--fullscreen";
    game.keys("alt+Return");
    // Only the size is waited for, as --scale says nothing about the place.
    const Geometry scale_1 =
        game.geometry_until([](const Geometry& g) { return g.width == 640 && g.height == 480; });
    EXPECT_EQ(scale_1.width, 640) << "--scale 1 over the remembered size";
    EXPECT_EQ(scale_1.height, 480);
    game.keys("ctrl+x");
    EXPECT_EQ(game.exit_status(), 3);
  }
  EXPECT_FALSE(remembered().fullscreen) << "left as a window";
  // The sound was switched off in the first game and not touched since, so this shows that two
  // more starts and exits have carried it along.
  EXPECT_FALSE(remembered().sound_on) << "no --mute given, and still off from before";
}

TEST_F(SdlWindowSizes, WhatThePlayerChangedIsKeptWhenASignalEndsTheProgram) {
  start_desktop("1280x1024");
  const struct {
    int signal_number;
    const char* name;
  } signals[] = {{SIGHUP, "SIGHUP"}, {SIGTERM, "SIGTERM"}};
  // Only the width and height are used; where the window stands is taken from the window itself
  // below.
  const Geometry resized{0, 0, 800, 600};
  for (const auto& s : signals) {
    std::filesystem::remove(settings_file());
    DesktopGame game(*display_, dir_, {"--no-save"});
    ASSERT_FALSE(game.window().empty()) << game.output();
    ASSERT_TRUE(game.reached_wait(0)) << s.name;
    display_->run("xdotool windowsize --sync " + game.window() + " 800 600");
    // Kept for its x and y, which the settings must hold after the game has gone to full screen
    // and been ended.
    const Geometry window = game.geometry_until(
        [&](const Geometry& g) { return g.width == resized.width && g.height == resized.height; });
    ASSERT_EQ(window.width, resized.width) << s.name;
    // The sound off, then full screen; the game has seen both once it is
    // full screen.
    game.keys("ctrl+alt+m alt+Return");
    EXPECT_EQ(game.geometry_becomes({0, 0, 1280, 1024}), (Geometry{0, 0, 1280, 1024})) << s.name;
    game.send_signal(s.signal_number);
    // Either way of ending will do, by exit status or by the signal itself; -1 means that the game
    // was still running after 20 s.
    EXPECT_NE(game.ending(), -1) << s.name << " ends the game";
    ASSERT_TRUE(std::filesystem::exists(settings_file())) << s.name << "\n" << game.output();
    const WindowState kept = remembered();
    EXPECT_TRUE(kept.fullscreen) << s.name;
    EXPECT_FALSE(kept.sound_on) << s.name;
    ASSERT_TRUE(kept.place.has_value()) << s.name;
    EXPECT_EQ(kept.place->width, resized.width) << s.name << ": the size from before full screen";
    EXPECT_EQ(kept.place->height, resized.height) << s.name;
    EXPECT_EQ(kept.place->x, window.x) << s.name;
    EXPECT_EQ(kept.place->y, window.y) << s.name;
    // Gathers whatever else lies in the settings folder, since saving must leave no other file
    // beside the settings.
    std::vector<std::string> beside;
    for (const auto& entry : std::filesystem::directory_iterator(settings_file().parent_path())) {
      if (entry.path() != settings_file()) beside.push_back(entry.path().filename().string());
    }
    // The message is put together only when the check fails, and then the list has a first
    // element.
    EXPECT_TRUE(beside.empty()) << s.name << ": " << beside.front();
  }
}

// Whether two colours are the same, but for what the renderer's rounding
// may leave.
bool close_to(const Colour& a, const Colour& b) {
  // Each channel may be off by 2 out of 255; more than that counts as another colour.
  return std::abs(a[0] - b[0]) <= 2 && std::abs(a[1] - b[1]) <= 2 && std::abs(a[2] - b[2]) <= 2;
}

// Whether a colour lies between two others in every channel.
bool between(const Colour& c, const Colour& a, const Colour& b) {
  // The ends may come in either order, and each channel is judged on its own with the same margin
  // of 2: between 0 and 170, the values from -2 to 172 pass.
  for (std::size_t i = 0; i < 3; ++i) {
    if (c[i] < std::min(a[i], b[i]) - 2 || c[i] > std::max(a[i], b[i]) + 2) return false;
  }
  return true;
}

// The page scaled into a rectangle of the screen, sharply: every screen
// pixel whose page pixel lies amid pixels of its own colour shows exactly
// that colour, and where two flat colours meet along a straight edge, the
// screen shows at most one blended pixel between them, a blend of the two.
class SharpScaling {
 public:
  // Keeps references to both pictures, so they must live longer than this object.
  SharpScaling(const Picture& screen, const Picture& page, Geometry rect)
      : screen_(screen), page_(page), rect_(rect) {}

  ::testing::AssertionResult flat_colours_are_the_pages() const {
    int checked = 0;
    for (int y = rect_.y; y < rect_.y + rect_.height; ++y) {
      for (int x = rect_.x; x < rect_.x + rect_.width; ++x) {
        const int px = (x - rect_.x) * page_.width / rect_.width;
        const int py = (y - rect_.y) * page_.height / rect_.height;
        // Next to another colour the scaling may blend, so such pixels are left to the check of
        // the edges.
        if (!amid_its_colour(px, py)) continue;
        if (screen_.at(x, y) != page_.at(px, py)) {
          return ::testing::AssertionFailure()
                 << "screen pixel " << x << "," << y << " is not page pixel " << px << "," << py;
        }
        ++checked;
      }
    }
    // At least half of the rectangle must have been compared, or a page of fine detail would pass
    // with next to nothing looked at.
    if (checked < rect_.width * rect_.height / 2) {
      return ::testing::AssertionFailure() << "only " << checked << " pixels could be compared";
    }
    return ::testing::AssertionSuccess();
  }

  // Across (dx 1) or down (dy 1) the page.
  ::testing::AssertionResult edges_at_most_one_pixel_wide(int dx, int dy, int& edges) const {
    edges = 0;
    // The margin of two keeps straight_edge inside the page: it looks two pixels back, one ahead
    // and one to either side.
    for (int py = 2; py + 2 < page_.height; ++py) {
      for (int px = 2; px + 2 < page_.width; ++px) {
        // The edge between page pixels (px - dx, py - dy) and (px, py).
        if (!straight_edge(px, py, dx, dy)) continue;
        const Colour& a = page_.at(px - dx, py - dy);
        const Colour& b = page_.at(px, py);
        // From the middle of the one page pixel to the middle of the other.
        const int from = centre(dx ? px - 1 : py - 1, dx != 0);
        const int to = centre(dx ? px : py, dx != 0);
        const int across = centre(dx ? py : px, dx == 0);
        int blended = 0;
        for (int s = from; s <= to; ++s) {
          const Colour& c = dx ? screen_.at(s, across) : screen_.at(across, s);
          if (close_to(c, a) || close_to(c, b)) continue;
          // A colour outside the range of the two fails at once; one within it is counted, and the
          // second such pixel on the same edge fails. The order matters, as the count goes up only
          // for colours that are a blend.
          if (!between(c, a, b) || ++blended > 1) {
            return ::testing::AssertionFailure()
                   << "the edge before page pixel " << px << "," << py << " is "
                   << (between(c, a, b) ? "blended over two pixels" : "fringed") << " at screen "
                   << (dx ? s : across) << "," << (dx ? across : s);
          }
        }
        // Reported to the caller, as a page without any straight edge would otherwise pass
        // untested.
        ++edges;
      }
    }
    return ::testing::AssertionSuccess();
  }

 private:
  // Looks at the pixel and its eight neighbours. At the border the clamp takes the nearest pixel
  // of the page instead, so a flat border still counts as flat.
  bool amid_its_colour(int px, int py) const {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const int nx = std::clamp(px + dx, 0, page_.width - 1);
        const int ny = std::clamp(py + dy, 0, page_.height - 1);
        if (page_.at(nx, ny) != page_.at(px, py)) return false;
      }
    }
    return true;
  }
  // Two pixels of one colour each side, and the same a row (or column)
  // either side: an edge that only one direction of the scaling blends.
  bool straight_edge(int px, int py, int dx, int dy) const {
    const Colour& a = page_.at(px - dx, py - dy);
    const Colour& b = page_.at(px, py);
    if (a == b) return false;
    for (int side = -1; side <= 1; ++side) {
      // The side step is at right angles to the direction: across the page it goes to the rows
      // above and below, down the page to the columns left and right. Twelve pixels are looked at,
      // four on each of three lines.
      const int sx = px + side * dy;
      const int sy = py + side * dx;
      if (page_.at(sx - 2 * dx, sy - 2 * dy) != a || page_.at(sx - dx, sy - dy) != a ||
          page_.at(sx, sy) != b || page_.at(sx + dx, sy + dy) != b) {
        return false;
      }
    }
    return true;
  }
  // The screen pixel at the middle of a page pixel, across or down.
  int centre(int page_pixel, bool across) const {
    const int start = across ? rect_.x : rect_.y;
    const int length = across ? rect_.width : rect_.height;
    const int pixels = across ? page_.width : page_.height;
    return start + (2 * page_pixel + 1) * length / (2 * pixels);
  }

  const Picture& screen_;
  const Picture& page_;
  Geometry rect_;
};

// Adds nothing to the fixture; it gives the scaling test a suite name of its own, by which it can
// be run apart from the others.
class SdlWindowScaling : public SdlWindowSizes {};

// Takes the page as the headless runner draws it after one Space, brings the window to the same
// page, and compares a screenshot with it at four sizes.
TEST_F(SdlWindowScaling, SharpAtSizesThatAreNoWholeMultipleOfThePage) {
  TempDir headless;
  const Picture page =
      read_screen_picture(run_headless(headless, "Space").screens_dir / "00001.png");
  ASSERT_EQ(page.width, screen_width);
  ASSERT_EQ(page.height, screen_height);
  start_desktop("1280x1024");
  const struct {
    const char* what;
    std::vector<std::string> options;
    Geometry window;  // the window's inside, resized to this when not full screen
    // Where the page lies in the screenshot. Full screen on 1280 x 1024 leaves a 4:3 picture 960
    // lines, so (1024 - 960) / 2 = 32 stay free above it; in the other cases it fills the window.
    Geometry picture;
  } cases[] = {
      {"full screen on 1280 x 1024: 350 lines to 960",
       {"--fullscreen"},
       {0, 0, 1280, 1024},
       {0, 32, 1280, 960}},
      {"640 x 480: 350 lines to 480", {"--scale", "1"}, {0, 0, 640, 480}, {0, 0, 640, 480}},
      {"1278 x 958, as it opens on 1280 x 1024: two pixels short of scale 2 across",
       {"--scale", "1"},
       {0, 0, 1278, 958},
       {0, 0, 1278, 958}},
      {"1000 x 750: neither way a whole multiple",
       {"--scale", "1"},
       {0, 0, 1000, 750},
       {0, 0, 1000, 750}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"--mute", "--no-save"});
    DesktopGame game(*display_, dir_, options);
    ASSERT_FALSE(game.window().empty()) << game.output();
    ASSERT_TRUE(game.reached_wait(0)) << c.what;
    game.keys("space");
    ASSERT_TRUE(game.reached_wait(1)) << c.what;
    const bool fullscreen = c.window.width == 1280;
    // Skipped when the window already has the width, as with 640 x 480 at scale 1, because --sync
    // waits for a change of size that would not come.
    if (!fullscreen && game.geometry().width != c.window.width) {
      display_->run("xdotool windowsize --sync " + game.window() + " " +
                    std::to_string(c.window.width) + " " + std::to_string(c.window.height));
    }
    const Geometry inside = game.geometry_until([&](const Geometry& g) {
      return g.width == c.window.width && g.height == c.window.height;
    });
    ASSERT_EQ(inside.width, c.window.width) << c.what;
    ASSERT_EQ(inside.height, c.window.height) << c.what;
    // The page shows once the window has been drawn at its size.
    ::testing::AssertionResult flat = ::testing::AssertionFailure();
    Picture shot;
    const auto deadline = Clock::now() + 5s;
    do {
      // The whole screen for full screen and the window alone otherwise, so that the shot's corner
      // is the one from which the picture's rectangle is measured.
      shot = screenshot(*display_, dir_, fullscreen ? "root" : game.window(), c.window.width,
                        c.window.height);
      flat = shot.pixels.empty() ? ::testing::AssertionFailure() << "no screenshot"
                                 : SharpScaling(shot, page, c.picture).flat_colours_are_the_pages();
      // The window may still show its old size or an earlier page, so a shot that does not fit is
      // taken again until 5 s are over.
      if (!flat) std::this_thread::sleep_for(100ms);
    } while (!flat && Clock::now() < deadline);
    EXPECT_TRUE(flat) << c.what;
    // The edges are measured on the very shot whose flat colours fitted; on any other a wrong
    // place or page would show up as blurred edges.
    if (flat) {
      const SharpScaling sharp(shot, page, c.picture);
      int across = 0;
      int down = 0;
      const auto across_sharp = sharp.edges_at_most_one_pixel_wide(1, 0, across);
      const auto down_sharp = sharp.edges_at_most_one_pixel_wide(0, 1, down);
      EXPECT_TRUE(across_sharp) << c.what;
      EXPECT_TRUE(down_sharp) << c.what;
      // The count is complete only when the walk over the page was not cut short by a bad edge.
      if (across_sharp) {
        EXPECT_GT(across, 100) << c.what << ": too few edges across to tell";
      }
      if (down_sharp) {
        EXPECT_GT(down, 100) << c.what << ": too few edges down to tell";
      }
    }
    game.keys("ctrl+x");
    EXPECT_EQ(game.exit_status(), 3) << c.what;
  }
}

}  // namespace
}  // namespace td::testing
