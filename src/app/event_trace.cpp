// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/event_trace.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace td {
namespace {

// The longest line: "exit -2147483648".
using LineBuffer = char[24];

}  // namespace

// The mode is two upper-case hex digits, so mode 16 gives "mode 10".
void EventTrace::video_mode_set(std::uint8_t mode) {
  LineBuffer line;
  std::snprintf(line, sizeof line, "mode %02X", static_cast<unsigned>(mode));
  write_line(line);
}

void EventTrace::page_shown(int page) {
  LineBuffer line;
  std::snprintf(line, sizeof line, "show %d", page);
  write_line(line);
}

void EventTrace::bell_rung() { write_line("bell"); }

void EventTrace::wait_started(unsigned long n, const VideoPage& /*displayed*/) {
  LineBuffer line;
  std::snprintf(line, sizeof line, "wait %lu", n);
  write_line(line);
}

void EventTrace::key_returned(std::uint8_t key) {
  LineBuffer line;
  std::snprintf(line, sizeof line, "key %02X", static_cast<unsigned>(key));
  write_line(line);
}

void EventTrace::script_ended() { write_line("end"); }

void EventTrace::program_exited(int status) {
  LineBuffer line;
  std::snprintf(line, sizeof line, "exit %d", status);
  write_line(line);
}

TraceFile::TraceFile(std::unique_ptr<OutputFile> file) : file_(std::move(file)) {
  fd_.store(file_->fd());
}

TraceFile::~TraceFile() { close(); }

void TraceFile::write_line(std::string_view line) {
  if (fd_.load() < 0) return;
  // The extra 1 is for the line end. With 16380 bytes filled, "wait 7" would need 16387 of 16384,
  // so the buffer is flushed first and the position below is read afresh.
  if (filled_.load() + line.size() + 1 > buffer_size) flush();
  const std::size_t at = filled_.load();
  std::memcpy(buffer_ + at, line.data(), line.size());
  buffer_[at + line.size()] = '\n';
  // Stored last, so a signal handler that breaks in earlier sees only whole lines.
  filled_.store(at + line.size() + 1);
}

// The wait line is added before the flush, so it is in the file too while the game waits.
void TraceFile::wait_started(unsigned long n, const VideoPage& displayed) {
  EventTrace::wait_started(n, displayed);
  flush();
}

bool TraceFile::hold_buffer() noexcept {
  // A handler on another thread writes only a few lines; should it stall
  // (a pipe that nobody reads), the signal goes on after a second.
  for (int tries = 0; tries < 1000; ++tries) {
    if (!busy_.test_and_set()) return true;
    const timespec pause{0, 1'000'000};
    ::nanosleep(&pause, nullptr);
  }
  return false;
}

void TraceFile::flush() {
  // No handler on this thread while the buffer is held.
  const sigset_t leaving = leaving_signals();
  sigset_t before;
  ::pthread_sigmask(SIG_BLOCK, &leaving, &before);
  const bool held = hold_buffer();
  // Starts after what a handler has already written: with 30 bytes filled and 18 written, only the
  // last 12 go out.
  const std::size_t from = written_.load();
  const std::size_t to = filled_.load();
  // After a failed write the descriptor is -1, and write_line drops the lines that follow.
  if (to > from && !file_->write({buffer_ + from, to - from})) fd_.store(-1);
  written_.store(0);
  filled_.store(0);
  if (held) busy_.clear();
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void TraceFile::close() {
  if (fd_.load() >= 0) flush();
  // Cleared before the file closes, so that a handler reading it afterwards does not write to a
  // closed descriptor.
  fd_.store(-1);
  file_->close();
}

void TraceFile::flush_on_signal() noexcept {
  if (!hold_buffer()) return;
  const int fd = fd_.load();
  const std::size_t from = written_.load();
  const std::size_t to = filled_.load();
  // Only written_ moves, and only after a full write. filled_ stays as it is because the handler
  // may have interrupted write_line, which has already read its position from it.
  if (fd >= 0 && to > from && write_all(fd, buffer_ + from, to - from)) written_.store(to);
  busy_.clear();
}

}  // namespace td
