// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/signal_flush.hpp"

#include <array>
#include <atomic>
#include <cerrno>

namespace td {
namespace {

// The flushes of the process, and what each signal did before.
std::array<std::atomic<SignalFlush*>, FlushOnLeavingSignals::most_flushes> current_flushes{};
std::array<struct sigaction, leaving_signal_numbers.size()> previous{};

extern "C" void flush_then_pass_on(int signal_number, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  for (const auto& current : current_flushes) {
    if (SignalFlush* flush = current.load()) flush->flush_on_signal();
  }
  for (std::size_t i = 0; i < leaving_signal_numbers.size(); ++i) {
    if (leaving_signal_numbers[i] != signal_number) continue;
    const struct sigaction& before = previous[i];
    if ((before.sa_flags & SA_SIGINFO) != 0) {
      before.sa_sigaction(signal_number, info, context);
    } else if (before.sa_handler == SIG_DFL) {
      // Delivered again as the handler returns, now to end the program.
      ::signal(signal_number, SIG_DFL);
      ::raise(signal_number);
    } else if (before.sa_handler != SIG_IGN) {
      before.sa_handler(signal_number);
    }
  }
  errno = saved_errno;
}

}  // namespace

FlushOnLeavingSignals::FlushOnLeavingSignals(SignalFlush& flush)
    : FlushOnLeavingSignals({&flush}) {}

FlushOnLeavingSignals::FlushOnLeavingSignals(std::initializer_list<SignalFlush*> flushes) {
  std::size_t next = 0;
  for (SignalFlush* flush : flushes) {
    if (flush != nullptr && next < current_flushes.size()) current_flushes[next++].store(flush);
  }
  for (std::size_t i = 0; i < leaving_signal_numbers.size(); ++i) {
    ::sigaction(leaving_signal_numbers[i], nullptr, &previous[i]);
    struct sigaction action {};
    action.sa_sigaction = flush_then_pass_on;
    action.sa_mask = leaving_signals();
    action.sa_flags = SA_SIGINFO | (previous[i].sa_flags & SA_RESTART);
    ::sigaction(leaving_signal_numbers[i], &action, nullptr);
  }
}

FlushOnLeavingSignals::~FlushOnLeavingSignals() {
  for (std::size_t i = 0; i < leaving_signal_numbers.size(); ++i) {
    ::sigaction(leaving_signal_numbers[i], &previous[i], nullptr);
  }
  for (auto& current : current_flushes) current.store(nullptr);
}

}  // namespace td
