// SPDX-License-Identifier: GPL-3.0-or-later
// Writing out what must not be lost when a signal ends the program from
// outside (platform/leaving_signals.hpp lists them).
#pragma once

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

// While it lives, a leaving signal first has the flush write out what it
// holds, then does what it did before: the frontend's handler (which gives
// the terminal back) or the default (the program ends). Make it after the
// frontend and let it go before, one at a time.
class FlushOnLeavingSignals {
 public:
  explicit FlushOnLeavingSignals(SignalFlush& flush);
  ~FlushOnLeavingSignals();
  FlushOnLeavingSignals(const FlushOnLeavingSignals&) = delete;
  FlushOnLeavingSignals& operator=(const FlushOnLeavingSignals&) = delete;
};

}  // namespace td
