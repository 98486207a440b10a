// What the command line asks to be written while the game runs: the event
// trace and the screen dumps.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "core/game_events.hpp"
#include "screen/text_grid.hpp"

namespace td {

// One event a line: mode, show, bell, wait, key, end, exit.
class EventTrace : public GameEvents {
 public:
  explicit EventTrace(std::ofstream file) : file_(std::move(file)) {}
  void video_mode_set(std::uint8_t mode) override;
  void page_shown(int page) override;
  void bell_rung() override;
  void wait_started(unsigned long n, const VideoPage& displayed) override;
  void key_returned(std::uint8_t key) override;
  void script_ended();
  void program_exited(int status);

 private:
  std::ofstream file_;
};

// At the start of every key wait, the displayed page as DIR/NNNNN.png and
// its text grid as DIR/NNNNN.txt.
class ScreenDump : public GameEvents {
 public:
  explicit ScreenDump(std::string directory) : directory_(std::move(directory)) {}
  void wait_started(unsigned long n, const VideoPage& displayed) override;

 private:
  std::string directory_;
  TextGridReader reader_;
};

// Passes every event on to the trace and the screen dump, when present.
class RunLog : public GameEvents {
 public:
  std::unique_ptr<EventTrace> trace;
  std::unique_ptr<ScreenDump> screens;

  void video_mode_set(std::uint8_t mode) override {
    if (trace) trace->video_mode_set(mode);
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
  }
  void key_returned(std::uint8_t key) override {
    if (trace) trace->key_returned(key);
  }
};

}  // namespace td
