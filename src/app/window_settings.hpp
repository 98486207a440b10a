// SPDX-License-Identifier: GPL-3.0-or-later
// What the window remembers from one start to the next: its size and
// place, full screen and the sound, in a small "key = value" file in the
// user's settings folder.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/frontend_options.hpp"

namespace td {

// $XDG_CONFIG_HOME/tickertape-duel/settings, else
// ~/.config/tickertape-duel/settings; none when neither variable says where.
std::optional<std::filesystem::path> settings_file_from_environment();

// The file's text for this state.
std::string settings_text(const WindowState& state);

// The state a file's text holds. Every line that is not "key = value" with
// a known key and a value it may have, is passed over and told in one line
// (with line: its number); a comment (#) or an empty line is no mistake.
// What the text does not say stays as a new window has it.
WindowState parse_settings(const std::string& text,
                           const std::function<void(int line, const std::string& why)>& mistake);

// The state in the file, each mistake in it told as one line that names
// the file and the line; a new window's state when there is no file.
WindowState read_settings(const std::filesystem::path& file,
                          const std::function<void(const std::string& line)>& tell);

// Writes the file whole or not at all (a new file beside it, made by this
// program alone, written out to the disk and renamed over the old one),
// making its folder when missing. The line that says why it failed, or
// none.
std::optional<std::string> write_settings(const std::filesystem::path& file,
                                          const WindowState& state);

// The window's options with what was remembered; what the command line
// asked for wins: --scale opens the window at its size, centred, and
// --fullscreen and --mute hold whatever was remembered.
FrontendOptions with_remembered_window(FrontendOptions given, const WindowState& remembered);

// The state to remember when the window closes: as the player left it,
// but for what only the command line asked for (--fullscreen or --mute,
// still so at the end), which is for that run alone; the place from
// before when the window never was one.
WindowState state_to_remember(const WindowState& before, const WindowState& left,
                              const FrontendOptions& given);

// The window's settings for one run: read before it opens, kept once it
// has closed.
class RememberedWindow {
 public:
  // Reads the settings file, when there is one to read; tell: the lines
  // about the mistakes in it.
  RememberedWindow(std::optional<std::filesystem::path> file,
                   const std::function<void(const std::string& line)>& tell);
  RememberedWindow(const RememberedWindow&) = delete;
  RememberedWindow& operator=(const RememberedWindow&) = delete;

  // The options given with what was remembered, the window to tell this
  // object how it was left (which it must outlive).
  FrontendOptions options(const FrontendOptions& given);
  // Writes what to remember once a window has closed; the line that says
  // why that failed, or none.
  std::optional<std::string> keep() const;

 private:
  std::optional<std::filesystem::path> file_;
  WindowState before_;
  FrontendOptions given_;
  std::optional<WindowState> left_;
};

}  // namespace td
