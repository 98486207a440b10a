// SPDX-License-Identifier: GPL-3.0-or-later
// What the command line asks to be written while the game runs: the event
// trace and the screen dumps.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/event_trace.hpp"
#include "app/output_file.hpp"
#include "core/game_events.hpp"
#include "screen/text_grid.hpp"

namespace td {

// At the start of every key wait, the displayed page as DIR/NNNNN.png and
// its text grid as DIR/NNNNN.txt, each written whole or not at all. The
// first that cannot be written stops the dump.
class ScreenDump : public GameEvents {
 public:
  explicit ScreenDump(std::string directory, FailureNotice notice = {})
      : directory_(std::move(directory)), notice_(std::move(notice)) {}
  void wait_started(unsigned long n, const VideoPage& displayed) override;
  // "PATH: cannot write the screen: reason", once one failed.
  const std::optional<std::string>& failure() const { return failure_; }

 private:
  std::string directory_;
  FailureNotice notice_;
  TextGridReader reader_;
  std::optional<std::string> failure_;
};

// Passes every event on to the trace, the screen dump, the run's history
// (which notes when each game starts) and the run's summary (which finds
// the games as they are played), when present.
class RunLog : public GameEvents {
 public:
  std::unique_ptr<EventTrace> trace;
  std::unique_ptr<ScreenDump> screens;
  GameEvents* history = nullptr;
  GameEvents* summary = nullptr;

  void video_mode_set(std::uint8_t mode) override {
    if (trace) trace->video_mode_set(mode);
    if (history) history->video_mode_set(mode);
    if (summary) summary->video_mode_set(mode);
  }
  void page_shown(int page) override {
    if (trace) trace->page_shown(page);
  }
  void bell_rung() override {
    if (trace) trace->bell_rung();
  }
  void wait_started(unsigned long n, const VideoPage& displayed) override {
    if (trace) trace->wait_started(n, displayed);
    if (screens) screens->wait_started(n, displayed);
    if (summary) summary->wait_started(n, displayed);
  }
  void key_returned(std::uint8_t key) override {
    if (trace) trace->key_returned(key);
  }
  bool looks_at_pages() const override { return screens != nullptr; }
};

}  // namespace td
