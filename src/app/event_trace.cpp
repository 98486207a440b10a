#include "app/event_trace.hpp"

#include <cstdio>

namespace td {
namespace {

// The longest line: "exit -2147483648".
using LineBuffer = char[24];

}  // namespace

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

// Written out when the file closes, at the end of the run.
void TraceFile::write_line(std::string_view line) { file_ << line << '\n'; }

}  // namespace td
