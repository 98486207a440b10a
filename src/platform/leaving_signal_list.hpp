// The signals that end the program from outside: the one list that the
// signal handlers (the terminal's, the trace's flush) and the threads that
// leave them to the game's thread are made from.
#pragma once

#include <signal.h>

#include <array>

namespace td {

inline constexpr std::array<int, 4> leaving_signal_numbers = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

// The leaving signals as a set, to block them where they must not be
// handled.
inline sigset_t leaving_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : leaving_signal_numbers) sigaddset(&set, signal_number);
  return set;
}

}  // namespace td
