// SPDX-License-Identifier: GPL-3.0-or-later
// The window's remembered settings: the file's lines read and written, its
// mistakes told and passed over, the file replaced whole, and the command
// line over what was remembered.
#include "app/window_settings.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/run_game.hpp"
#include "support/scoped_variable.hpp"

namespace td {
namespace {

using testing::read_file;
using testing::ScopedVariable;
using testing::TempDir;

// The mistakes a text holds, as "line: why".
std::vector<std::string> mistakes_in(const std::string& text, WindowState* state = nullptr) {
  std::vector<std::string> mistakes;
  // The callback runs once for each refused line, with the line number counted from 1. The lines
  // that can be read still reach the returned state, so one call yields both results.
  const WindowState read = parse_settings(text, [&](int line, const std::string& why) {
    mistakes.push_back(std::to_string(line) + ": " + why);
  });
  // The state is handed over only when the caller passed a pointer. A test that needs just the
  // mistakes can leave it null.
  if (state) *state = read;
  return mistakes;
}

// The options as the command line gives them.
FrontendOptions given(int scale, bool fullscreen, bool mute) {
  FrontendOptions options;
  options.scale = scale;
  options.fullscreen = fullscreen;
  options.mute = mute;
  return options;
}

TEST(WindowSettings, WhatIsWrittenReadsBackTheSame) {
  // A place is x, y, width, height, then come full screen and sound. The set covers a negative x,
  // a missing place, and the defaults, whose text must also read back without a mistake.
  const WindowState states[] = {
      {WindowPlace{100, 150, 1000, 700}, false, true},
      {WindowPlace{-20, 0, 640, 480}, true, false},
      {std::nullopt, true, true},
      {},
  };
  for (const WindowState& state : states) {
    WindowState read;
    EXPECT_TRUE(mistakes_in(settings_text(state), &read).empty()) << settings_text(state);
    EXPECT_EQ(read, state) << settings_text(state);
  }
}

TEST(WindowSettings, EachLineIsReadOnItsOwnAndAMistakeIsPassedOverAndTold) {
  const struct {
    const char* what;
    std::string text;
    WindowState state;
    std::vector<std::string> mistakes;
  } cases[] = {
      {"spaces, comments and empty lines",
       "# a comment\n\n  width=800 \nheight =  600\r\nx= 5\ny =6\nfullscreen = yes\nsound = off\n",
       {WindowPlace{5, 6, 800, 600}, true, false},
       {}},
      {"the place only when all four are there", "width = 800\nheight = 600\nx = 5\n", {}, {}},
      {"no equals sign",
       "fullscreen yes\nsound = off\n",
       {std::nullopt, false, false},
       {"1: not \"key = value\""}},
      {"an unknown key", "colour = blue\n", {}, {"1: no such setting \"colour\""}},
      {"values out of bounds or not numbers",
       "width = 0\nheight = 99999\nx = ten\ny = 1.5\nwidth = 800\n",
       {},
       {"1: \"width\" cannot be \"0\"", "2: \"height\" cannot be \"99999\"",
        "3: \"x\" cannot be \"ten\"", "4: \"y\" cannot be \"1.5\""}},
      {"a switch that is neither",
       "fullscreen = maybe\nsound = loud\n",
       {},
       {"1: \"fullscreen\" cannot be \"maybe\"", "2: \"sound\" cannot be \"loud\""}},
      {"a control character is shown escaped",
       "sound = \x1b[31m\n",
       {},
       {"1: \"sound\" cannot be \"\\x1b[31m\""}},
      {"the last of a key twice wins", "sound = off\nsound = on\n", {}, {}},
  };
  for (const auto& c : cases) {
    // A fresh state for each case, so nothing read from an earlier text can make a later
    // comparison pass.
    WindowState state;
    EXPECT_EQ(mistakes_in(c.text, &state), c.mistakes) << c.what;
    EXPECT_EQ(state, c.state) << c.what;
  }
}

TEST(WindowSettings, TheFileIsFoundWhereTheEnvironmentSays) {
  const ScopedVariable config_home("XDG_CONFIG_HOME");
  const ScopedVariable home_folder("HOME");
  // XDG_CONFIG_HOME counts only when it is an absolute path. Empty or relative, it gives way to
  // .config under HOME, and with both empty there is no file at all, which callers must be ready
  // for.
  const struct {
    const char* config;
    const char* home;
    std::optional<std::filesystem::path> file;
  } cases[] = {
      {"/c", "/h", "/c/tickertape-duel/settings"},
      {"", "/h", "/h/.config/tickertape-duel/settings"},
      {"relative", "/h", "/h/.config/tickertape-duel/settings"},
      {"", "", std::nullopt},
  };
  for (const auto& c : cases) {
    config_home.set(c.config);
    home_folder.set(c.home);
    EXPECT_EQ(settings_file_from_environment(), c.file) << c.config << " " << c.home;
  }
}

TEST(WindowSettings, AMistakeInTheFileIsOneLineNamingTheFileAndTheLine) {
  const TempDir dir;
  // The bad line stands between two good ones, so the reported number 2 shows that lines are
  // counted from 1 and that reading goes on past a mistake.
  const auto file = dir.write("settings", "width = 800\nsound = loud\nheight = 600\n");
  std::vector<std::string> told;
  const WindowState state =
      read_settings(file, [&](const std::string& line) { told.push_back(line); });
  // The reader puts the file's path before the parser's line number and reason, and adds what
  // became of the line. The whole text is compared, so a change of wording must be made here too.
  EXPECT_EQ(told, std::vector<std::string>{file.string() +
                                           ":2: \"sound\" cannot be \"loud\"; the line is "
                                           "passed over"});
  EXPECT_TRUE(state.sound_on);
  // A file that is not there is no mistake: the defaults come back and nothing is told. The count
  // below is still 1, from the first read.
  EXPECT_TRUE(read_settings(dir.path() / "none", [&](const std::string& line) {
                told.push_back(line);
              }) == WindowState{});
  EXPECT_EQ(told.size(), 1u);
}

TEST(WindowSettings, TheFileIsReplacedWholeWithItsFolderMadeAndNothingLeftBeside) {
  const TempDir dir;
  // Neither of the two folders exists yet, so the first write has to make both before it can place
  // the file.
  const auto file = dir.path() / "config" / "tickertape-duel" / "settings";
  const WindowState first{WindowPlace{1, 2, 300, 400}, false, true};
  const WindowState second{WindowPlace{5, 6, 700, 800}, true, false};
  // An empty optional means success; a value would be the failure's text. The test stops here on
  // failure, since the read that follows needs the file.
  ASSERT_EQ(write_settings(file, first), std::nullopt);
  EXPECT_EQ(read_file(file), settings_text(first));
  ASSERT_EQ(write_settings(file, second), std::nullopt);
  EXPECT_EQ(read_file(file), settings_text(second));
  std::vector<std::string> names;
  // Listing the folder shows any temporary file that a write failed to rename or remove. After two
  // writes only the settings file may be there.
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"settings"});
}

TEST(WindowSettings, ALinkWhereTheNewFileMightGoIsNeverFollowed) {
  const TempDir dir;
  const auto file = dir.path() / "settings";
  const WindowState before{WindowPlace{1, 2, 300, 400}, false, true};
  ASSERT_EQ(write_settings(file, before), std::nullopt);
  const auto elsewhere = dir.write("elsewhere", "untouched\n");
  // Where this process's temporaries went before, and where they go now.
  const std::string pid = std::to_string(getpid());
  std::filesystem::create_symlink(elsewhere, dir.path() / (".settings." + pid));
  // Eight numbered names are taken by links to the other file, besides the older unnumbered one. A
  // write that opened one of them and followed it would overwrite that file's text.
  for (int n = 0; n < 8; ++n) {
    std::filesystem::create_symlink(
        elsewhere, dir.path() / (".settings." + pid + "-" + std::to_string(n) + ".tmp"));
  }
  // This state differs from the earlier one in each field, so the final comparison can pass only
  // if the new text really took the file's place.
  const WindowState after{std::nullopt, true, false};
  EXPECT_EQ(write_settings(file, after), std::nullopt);
  EXPECT_EQ(read_file(elsewhere), "untouched\n");
  EXPECT_EQ(read_file(file), settings_text(after));
}

TEST(WindowSettings, ASettingsFileThatIsNoRegularFileIsLeftWithOneLine) {
  const TempDir dir;
  const auto file = dir.path() / "settings";
  // A fifo is a simple object that exists under the right name but is no regular file. Renaming a
  // new file over it would succeed on POSIX, so the write has to look at the type first.
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  const auto failure = write_settings(file, WindowState{});
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(*failure, file.string() +
                          ": cannot write the settings: it is there and is not a "
                          "regular file");
  // The message alone would not show that the fifo survived. Its type is looked up again to make
  // sure it was not replaced.
  EXPECT_EQ(std::filesystem::status(file).type(), std::filesystem::file_type::fifo);
}

TEST(WindowSettings, AFolderThatCannotBeMadeIsOneLineAndNoFile) {
  const TempDir dir;
  // A regular file stands where a parent folder is needed, so making the folders fails whatever
  // the user's permissions are.
  const auto blocker = dir.write("blocker", "a file, not a folder\n");
  const auto failure = write_settings(blocker / "tickertape-duel" / "settings", WindowState{});
  ASSERT_TRUE(failure.has_value());
  EXPECT_NE(failure->find("cannot write the settings"), std::string::npos) << *failure;
  // The system's own reason may vary, so only the fixed words and the absence of a line break are
  // checked.
  EXPECT_EQ(failure->find('\n'), std::string::npos) << *failure;
}

TEST(WindowSettings, TheCommandLineWinsOverWhatWasRemembered) {
  const WindowPlace place{100, 150, 1000, 700};
  const WindowState remembered{place, true, false};
  // Scale 0 means that no scale was given. A scale of 2 drops the remembered place, because the
  // size now comes from the command line, but full screen and sound still come from memory. Mute
  // is the opposite of the remembered sound switch: sound off gives mute true.
  const struct {
    const char* what;
    FrontendOptions options;
    std::optional<WindowPlace> place;
    bool fullscreen;
    bool mute;
  } cases[] = {
      {"nothing given: all remembered", given(0, false, false), place, true, true},
      {"--scale: its size, centred", given(2, false, false), std::nullopt, true, true},
      {"--fullscreen and --mute as given", given(0, true, true), place, true, true},
  };
  for (const auto& c : cases) {
    const FrontendOptions options = with_remembered_window(c.options, remembered);
    EXPECT_EQ(options.place, c.place) << c.what;
    EXPECT_EQ(options.fullscreen, c.fullscreen) << c.what;
    EXPECT_EQ(options.mute, c.mute) << c.what;
    // Merging must leave the scale as given; it is read to decide about the place but not changed.
    EXPECT_EQ(options.scale, c.options.scale) << c.what;
  }
  // Nothing remembered: the command line alone.
  const FrontendOptions fresh = with_remembered_window({}, WindowState{});
  EXPECT_EQ(fresh.place, std::nullopt);
  EXPECT_FALSE(fresh.fullscreen);
  EXPECT_FALSE(fresh.mute);
}

TEST(WindowSettings, WhatOnlyTheCommandLineAskedForIsNotRemembered) {
  const WindowPlace before_place{100, 150, 1000, 700};
  const WindowPlace moved{10, 20, 800, 600};
  const WindowState before{before_place, false, true};
  // Each case gives the options, the state the window ended in, and what should be stored. A
  // switch that still stands as the command line set it goes back to the earlier value: with
  // --mute and a silent end, the sound is stored as on. A switch the player changed away from the
  // option is stored as it ended. A missing place keeps the earlier one.
  const struct {
    const char* what;
    FrontendOptions options;
    WindowState left;
    WindowState remembered;
  } cases[] = {
      {"moved, then full screen and the sound off by the player",
       given(0, false, false),
       {moved, true, false},
       {moved, true, false}},
      {"--fullscreen, still full screen at the end",
       given(0, true, false),
       {moved, true, true},
       {moved, false, true}},
      {"--fullscreen, and the player left full screen",
       given(0, true, false),
       {moved, false, true},
       {moved, false, true}},
      {"--mute, still silent", given(0, false, true), {moved, false, false}, {moved, false, true}},
      {"never a window: the place from before",
       given(0, true, false),
       {std::nullopt, true, true},
       {before_place, false, true}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(state_to_remember(before, c.left, c.options), c.remembered) << c.what;
  }
}

TEST(WindowSettings, TheRunReadsTheFileBeforeTheWindowAndWritesWhatTheWindowLeft) {
  const TempDir dir;
  const auto file = dir.path() / "tickertape-duel" / "settings";
  const WindowState before{WindowPlace{100, 150, 1000, 700}, false, true};
  ASSERT_EQ(write_settings(file, before), std::nullopt);
  // Any line told while reading fails the test, so the file written just above must parse without
  // a mistake.
  RememberedWindow window(file, [](const std::string& line) { ADD_FAILURE() << line; });
  const FrontendOptions options = window.options({});
  EXPECT_EQ(options.place, before.place);
  EXPECT_EQ(window.keep(), std::nullopt);  // no window: nothing written
  EXPECT_EQ(read_file(file), settings_text(before));
  ASSERT_TRUE(options.closing);
  const WindowState left{WindowPlace{1, 2, 640, 480}, true, false};
  // The frontend reports its last state through this callback. Until it has run, keep has nothing
  // to store; afterwards the same call writes the file.
  options.closing(left);
  EXPECT_EQ(window.keep(), std::nullopt);
  EXPECT_EQ(read_file(file), settings_text(left));
}

TEST(WindowSettings, ASignalWritesTheWindowAsItWasLastToldWholeWithItsFolderMade) {
  const TempDir dir;
  const auto file = dir.path() / "config" / "tickertape-duel" / "settings";
  RememberedWindow window(file, [](const std::string& line) { ADD_FAILURE() << line; });
  const FrontendOptions options = window.options(given(0, false, true));
  ASSERT_TRUE(options.changed);
  window.flush_on_signal();
  EXPECT_FALSE(std::filesystem::exists(file)) << "nothing told yet";
  // The defaults equal what is remembered when there is no file, so flushing them must not create
  // one, nor its folders.
  const WindowState untouched{};
  options.changed(untouched);
  window.flush_on_signal();
  EXPECT_FALSE(std::filesystem::exists(file)) << "nothing new to remember";
  // The steps run in order on one window started with --mute. At the first the window is silent
  // only because of the option, so the sound is written as on, the default of the shorter state.
  // At the second the sound is on and full screen was not asked for by an option, so both are
  // written as told.
  const struct {
    const char* what;
    WindowState now;
    WindowState written;
  } steps[] = {
      {"moved", {WindowPlace{10, 20, 800, 600}, false, false}, {WindowPlace{10, 20, 800, 600}}},
      {"full screen, the sound on",
       {WindowPlace{10, 20, 800, 600}, true, true},
       {WindowPlace{10, 20, 800, 600}, true, true}},
  };
  for (const auto& step : steps) {
    options.changed(step.now);
    window.flush_on_signal();
    EXPECT_EQ(read_file(file), settings_text(step.written)) << step.what;
  }
  // The flush must clear up after itself just as an ordinary write does, so the folder may hold
  // nothing but the settings file.
  std::vector<std::string> beside;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
    beside.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(beside, std::vector<std::string>{"settings"});
}

}  // namespace
}  // namespace td
