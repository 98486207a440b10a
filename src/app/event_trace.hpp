// SPDX-License-Identifier: GPL-3.0-or-later
// The event trace of --trace, one event a line in the order they happen:
// "mode 10", "show 1", "bell", "wait 7", "key 0D", "end", "exit 3". The
// program writes it into a file; tests keep the lines.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "app/output_file.hpp"
#include "app/signal_flush.hpp"
#include "core/game_events.hpp"
#include "platform/leaving_signals.hpp"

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

// The trace in a file. Lines gather in a buffer that is written out at
// every key wait, so that all until the game waits is in the file while it
// waits; and when the buffer is full, when a leaving signal comes and at the
// end.
class TraceFile : public EventTrace, public SignalFlush {
 public:
  explicit TraceFile(std::unique_ptr<OutputFile> file);
  ~TraceFile() override;
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;

  void wait_started(unsigned long n, const VideoPage& displayed) override;
  void flush();
  // Writes out the lines and closes the file.
  void close();
  const OutputFile& file() const { return *file_; }

  void flush_on_signal() noexcept override;

 private:
  void write_line(std::string_view line) override;
  // Against a signal handler on another thread: true once held.
  bool hold_buffer() noexcept;

  static constexpr std::size_t buffer_size = std::size_t{1} << 14;
  std::unique_ptr<OutputFile> file_;
  // The buffer's lines are [0, filled_); a signal handler has written out
  // [0, written_) of them.
  char buffer_[buffer_size];
  std::atomic<std::size_t> filled_{0};
  std::atomic<std::size_t> written_{0};
  std::atomic<int> fd_{-1};  // for the handler: -1 once the file failed
  std::atomic_flag busy_;
};

}  // namespace td
