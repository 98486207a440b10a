// The event trace of --trace, one event a line in the order they happen:
// "mode 10", "show 1", "bell", "wait 7", "key 0D", "end", "exit 3". The
// program writes it into a file; tests keep the lines.
#pragma once

#include <cstdint>
#include <fstream>
#include <string_view>

#include "core/game_events.hpp"

namespace td {

class EventTrace : public GameEvents {
 public:
  void video_mode_set(std::uint8_t mode) override;
  void page_shown(int page) override;
  void bell_rung() override;
  void wait_started(unsigned long n, const VideoPage& displayed) override;
  void key_returned(std::uint8_t key) override;
  // Not the game's own: the headless key script has run out; the program
  // ends with status.
  void script_ended();
  void program_exited(int status);

 protected:
  // One line, without its line end.
  virtual void write_line(std::string_view line) = 0;
};

// The trace in a file.
class TraceFile : public EventTrace {
 public:
  explicit TraceFile(std::ofstream file) : file_(std::move(file)) {}

 private:
  void write_line(std::string_view line) override;
  std::ofstream file_;
};

}  // namespace td
