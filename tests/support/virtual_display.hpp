// SPDX-License-Identifier: GPL-3.0-or-later
// A virtual X display (Xvfb) of a test's own, for the tests that play the
// game in a real window or a real terminal: programs started on it, and
// commands run on it (xdotool, xprop, ImageMagick's import).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/run_game.hpp"

namespace td::testing {

// Starts a program with these settings added to the environment, its
// standard input from /dev/null and its output and errors into the file
// output; keep_fd, when given, stays open in it. Its process id.
pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
            const std::filesystem::path& output, int keep_fd = -1);

// A virtual X display of a screen of this size ("1024x768") on a free
// display number, with a window manager (Debian's openbox) when asked for;
// Xvfb's output in dir's xvfb.log, openbox's in its openbox.log. The name
// is empty when the display did not start.
class VirtualDisplay {
 public:
  VirtualDisplay(const TempDir& dir, const std::string& size, bool window_manager = false);
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  const std::string& name() const { return name_; }
  bool has_window_manager() const { return window_manager_ready_; }

  // Runs a command on this display; its standard output, trimmed.
  std::string run(const std::string& command) const;
  // The first mapped window that `xdotool search` finds with these
  // arguments, asked until one shows, or "" when none shows within a minute.
  std::string find_window(const std::string& search) const;
  // A window's width and height, or zeros when it cannot be asked.
  std::pair<int, int> window_size(const std::string& window) const;

 private:
  // Openbox, with its settings and caches in the test's folder; it is ready
  // once it has announced itself on the root window.
  void start_window_manager(const TempDir& dir);

  pid_t pid_ = -1;
  pid_t window_manager_pid_ = -1;
  bool window_manager_ready_ = false;
  std::string name_;
};

}  // namespace td::testing
