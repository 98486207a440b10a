// SPDX-License-Identifier: GPL-3.0-or-later
// What the window remembers from one start to the next: its size and
// place, full screen and the sound, in a small "key = value" file in the
// user's settings folder.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/signal_flush.hpp"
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
// has closed, and kept too when a leaving signal ends the program first
// (as a SignalFlush: the file's text for the window as it is, made ready
// each time it changes, since a signal handler may make nothing new).
class RememberedWindow final : public SignalFlush {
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

  // Whether there is a file to keep the settings in.
  bool has_file() const { return file_.has_value(); }
  // Writes the file for the window as it was last told of, whole or not at
  // all, with only what a signal handler may call; nothing when there is
  // nothing new to remember.
  void flush_on_signal() noexcept override;

 private:
  // The text to write on a signal; ready_ says which of the two is whole.
  struct SignalText {
    std::array<char, 1024> bytes{};
    std::size_t size = 0;
  };
  void make_ready_for_signal(const WindowState& now);

  std::optional<std::filesystem::path> file_;
  WindowState before_;
  FrontendOptions given_;
  std::optional<WindowState> left_;
  // What a signal's write needs, named before any signal can come.
  std::vector<std::string> folders_;  // the file's folder and those above, outermost first
  std::string temporary_;
  std::array<SignalText, 2> signal_texts_;
  std::atomic<int> ready_{-1};  // the signal text to write, or -1 for none
};

}  // namespace td
