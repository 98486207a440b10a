// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program_thread.hpp"

#include <pthread.h>

#include "platform/leaving_signals.hpp"

namespace td {

// A new thread inherits the signal mask of the thread that starts it.
std::thread start_program_thread(std::function<void()> body) {
  const sigset_t leaving = leaving_signals();
  sigset_t before;
  ::pthread_sigmask(SIG_BLOCK, &leaving, &before);
  std::thread thread(std::move(body));
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return thread;
}

}  // namespace td
