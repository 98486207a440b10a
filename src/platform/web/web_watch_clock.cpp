// SPDX-License-Identifier: GPL-3.0-or-later
// The browser's clock for a watched game (make_web_watch_clock).
#include <emscripten.h>

#include <chrono>

#include "platform/web/web_frontend.hpp"

// The page's timer (web_host.js): the alarm in milliseconds from now, or
// a negative time for none.
// clang-format off
EM_JS(void, td_js_wake_at, (double ms), { Module.tdHost.wakeAt(ms); });
// clang-format on

namespace td {
namespace {

class WebWatchClock : public WatchClock {
 public:
  TimePoint now() override { return Clock::now(); }

  void wake_keyboard_at(TimePoint when) override {
    if (when == never) {
      td_js_wake_at(-1);
      return;
    }
    const auto from_now = std::chrono::duration<double, std::milli>(when - now()).count();
    td_js_wake_at(from_now > 0 ? from_now : 0);
  }

  void sleep_until(TimePoint when) override {
    const auto from_now = std::chrono::duration<double, std::milli>(when - now()).count();
    emscripten_sleep(from_now > 0 ? static_cast<unsigned>(from_now) : 0);
  }
};

}  // namespace

std::unique_ptr<WatchClock> make_web_watch_clock() { return std::make_unique<WebWatchClock>(); }

}  // namespace td
