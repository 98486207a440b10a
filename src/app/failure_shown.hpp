// SPDX-License-Identifier: GPL-3.0-or-later
// A write that fails while the game is played (the saved run, the trace,
// the recording) is shown at once where the player looks: in the window's
// or the terminal's title, and on the terminal's row below the game.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "platform/scripted_keys.hpp"

namespace td {

// The newest failure line, from whichever thread met it, for the game's
// thread to show.
class FailureSign {
 public:
  // Safe from any thread: keeps the line and wakes the frontend's key test,
  // if one is attached, so that it is shown without waiting for a key.
  void tell(const std::string& line);
  // The frontend to wake (nullptr: none any more).
  void attach(Platform* frontend);
  // The line told since the last take, if any.
  std::optional<std::string> take();

 private:
  std::mutex mutex_;
  Platform* frontend_ = nullptr;
  std::optional<std::string> waiting_;
};

// Over the frontend: puts the sign's line into the title and the status
// row, beside whatever the layers above show there (a host's join code).
class FailureShown : public PlatformLayer {
 public:
  FailureShown(Platform& frontend, FailureSign& sign);
  ~FailureShown() override;
  FailureShown(const FailureShown&) = delete;
  FailureShown& operator=(const FailureShown&) = delete;

  KeyTest test_for_key() override;
  void pump() override;
  void set_title(const std::string& title) override;
  void set_status(const std::string& line) override;

 private:
  void show_new_failure();

  FailureSign& sign_;
  std::optional<std::string> failure_;
  std::string title_above_;
  std::string status_above_;
};

}  // namespace td
