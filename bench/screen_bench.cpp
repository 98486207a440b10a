// SPDX-License-Identifier: GPL-3.0-or-later
// How long the screens take to compose, and how fast the headless runner polls.
#include <benchmark/benchmark.h>

#include "platform/headless/headless_platform.hpp"
#include "platform/scripted_keys.hpp"
#include "screen/screen.hpp"

namespace {

void BM_TitleScreen(benchmark::State& state) {
  td::Screen screen;
  screen.draw_page = 1;
  for (auto _ : state) {
    screen.draw_scene_background();
    screen.draw_city_scene();
    benchmark::DoNotOptimize(screen.pages[1].planes[0][0]);
  }
}
BENCHMARK(BM_TitleScreen);

void BM_FullScreenOfText(benchmark::State& state) {
  td::Screen screen;
  for (auto _ : state) {
    for (int row = 0; row < td::text_rows; ++row) {
      for (int col = 0; col < td::text_columns; ++col) {
        screen.draw_char({row, col},
                         static_cast<std::uint8_t>(33 + (row * td::text_columns + col) % 93),
                         td::colour::black);
      }
    }
    benchmark::DoNotOptimize(screen.pages[0].planes[0][0]);
  }
  state.SetItemsProcessed(state.iterations() * td::text_rows * td::text_columns);
}
BENCHMARK(BM_FullScreenOfText);

// One poll of the headless frontend through the scripted keys: a key script
// of one key after many empty polls, so that nearly every poll finds none.
void BM_HeadlessPoll(benchmark::State& state) {
  td::HeadlessPlatform headless;
  const std::uint64_t polls = 1'000'000'000;
  td::ScriptedKeys keys(headless, td::KeyScript{{polls, 'x'}});
  td::Platform& platform = keys;
  for (auto _ : state) benchmark::DoNotOptimize(platform.test_for_key());
}
BENCHMARK(BM_HeadlessPoll);

}  // namespace
