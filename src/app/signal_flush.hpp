// SPDX-License-Identifier: GPL-3.0-or-later
// Writing out what must not be lost when a signal ends the program from
// outside (platform/leaving_signals.hpp lists them).
#pragma once

#include <cstddef>
#include <initializer_list>

#include "platform/leaving_signals.hpp"

namespace td {

// Something that a signal handler writes out: flush_on_signal() may only do
// what is async-signal-safe.
class SignalFlush {
 public:
  virtual void flush_on_signal() noexcept = 0;

 protected:
  ~SignalFlush() = default;
};

// While it lives, a leaving signal first has the flushes write out what
// they hold, then does what it did before: the frontend's handler (which gives
// the terminal back) or the default (the program ends). Make it after the
// frontend and let it go before, one at a time.
class FlushOnLeavingSignals {
 public:
  // The most flushes that one signal writes out.
  static constexpr std::size_t most_flushes = 4;

  explicit FlushOnLeavingSignals(SignalFlush& flush);
  // Several flushes, written out in this order; the null ones are passed
  // over. At most most_flushes of them.
  explicit FlushOnLeavingSignals(std::initializer_list<SignalFlush*> flushes);
  ~FlushOnLeavingSignals();
  FlushOnLeavingSignals(const FlushOnLeavingSignals&) = delete;
  FlushOnLeavingSignals& operator=(const FlushOnLeavingSignals&) = delete;
};

}  // namespace td
