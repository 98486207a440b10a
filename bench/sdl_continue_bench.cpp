// SPDX-License-Identifier: GPL-3.0-or-later
// A continued game going live in the window after 100, 1,000 and 10,000
// rounds, against a fresh start: each from opening the window to the first
// key test of the game shown. On the display in DISPLAY (Xvfb will do), or
// on SDL's dummy driver without one; the label says which.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "platform/sdl/sdl_platform.hpp"
#include "replay_scripts.hpp"

namespace td::bench {
namespace {

FrontendOptions quiet_window() {
  FrontendOptions options;
  options.scale = 1;
  options.mute = true;
  return options;
}

const char* video_driver() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') ::setenv("SDL_VIDEODRIVER", "dummy", 0);
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  return driver != nullptr && *driver != '\0' ? driver : "x11";
}

void BM_ContinueInWindow(benchmark::State& state) {
  state.SetLabel(video_driver());
  const ScriptFile script(static_cast<int>(state.range(0)));
  double continued = 0;
  double fresh = 0;
  for (auto _ : state) {
    // Up to the game shown, without closing the window.
    {
      const auto start = Clock::now();
      SdlPlatform window(quiet_window());
      continue_game(script.path(), window);
      continued += seconds_since(start);
    }
    {
      const auto start = Clock::now();
      SdlPlatform window(quiet_window());
      UntilLive live(window);
      play_out(live);
      fresh += seconds_since(start);
    }
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["continue_ms"] = continued / n * 1e3;
  state.counters["fresh_start_ms"] = fresh / n * 1e3;
  state.counters["continue_over_fresh"] = continued / fresh;
}
BENCHMARK(BM_ContinueInWindow)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace td::bench
