// SPDX-License-Identifier: GPL-3.0-or-later
// The signals that end the program from outside, listed once for the
// terminal, which gives itself back on them, and for the program, which
// writes out what must not be lost and keeps them from its own threads.
#pragma once

#include <signal.h>

#include <array>

namespace td {

inline constexpr std::array<int, 4> leaving_signal_numbers = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

// The leaving signals as a set, to block them in threads of the program's
// own that have no business handling them.
inline sigset_t leaving_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : leaving_signal_numbers) sigaddset(&set, signal_number);
  return set;
}

}  // namespace td
