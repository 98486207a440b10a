// SPDX-License-Identifier: GPL-3.0-or-later
// The window's timings, on the display in DISPLAY (a virtual one will do):
// from opening the window to its first frame, and from a key to the
// displayed change that it causes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/sdl/sdl_platform.hpp"

namespace td {
namespace {

using Clock = std::chrono::steady_clock;

bool have_display(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  if (display && *display) return true;
  state.SkipWithError("no display: run under Xvfb or on a desktop");
  return false;
}

FrontendOptions quiet_window() {
  FrontendOptions options;
  options.scale = 1;
  options.mute = true;
  return options;
}

// Opening the window, up to the first presented frame of page 0.
void BM_WindowToFirstFrame(benchmark::State& state) {
  if (!have_display(state)) return;
  auto pages = std::make_unique<VideoPages>();
  (*pages)[0].write_run(0, plane_bytes, 0xFF, 1);
  for (auto _ : state) {
    const auto start = Clock::now();
    SdlPlatform window(quiet_window());
    window.attach_pages(*pages);
    window.set_video_mode(video_mode::graphics);
    const auto end = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}
BENCHMARK(BM_WindowToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

// A typed character, from the moment it reaches SDL's event queue while
// the key test sleeps there, through the game's reading it and echoing it
// on the displayed page, to the frame that shows the echo. Keys come at
// typing speed (a pause between them), pushed into the queue from another
// thread as the X connection's reader would. The echo is presented by
// pump(), as the next key test presents it before it sleeps again.
void BM_KeyToDisplayedChange(benchmark::State& state) {
  if (!have_display(state)) return;
  auto pages = std::make_unique<VideoPages>();
  SdlPlatform window(quiet_window());
  window.attach_pages(*pages);
  window.set_video_mode(video_mode::graphics);
  std::uint8_t colour = 0;
  for (auto _ : state) {
    Clock::time_point typed_at{};
    std::thread typist([&typed_at] {
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      SDL_Event typed{};
      typed.type = SDL_TEXTINPUT;
      typed.text.text[0] = 'A';
      typed_at = Clock::now();
      SDL_PushEvent(&typed);
    });
    const KeyTest test = window.test_for_key();
    typist.join();
    benchmark::DoNotOptimize(test);
    benchmark::DoNotOptimize(window.read_key_byte());
    colour = static_cast<std::uint8_t>((colour + 1) % 16);
    (*pages)[0].write_run(bytes_per_row * 20, 2 * bytes_per_row, 0xFF, colour);
    ++(*pages)[0].generation;
    const std::uint64_t frames = window.frames_presented();
    window.pump();
    const auto end = Clock::now();
    if (window.frames_presented() == frames) state.SkipWithError("the echo was not presented");
    state.SetIterationTime(std::chrono::duration<double>(end - typed_at).count());
  }
}
BENCHMARK(BM_KeyToDisplayedChange)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace td
