// SPDX-License-Identifier: GPL-3.0-or-later
// What replaying a game costs headless: a full replay that composes every
// screen, per key wait, against a memset of both pages in the same run;
// and a continued game going live after 100, 1,000 and 10,000 rounds
// against a full replay of the same keys.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/headless/headless_platform.hpp"
#include "replay_scripts.hpp"

namespace td::bench {
namespace {

// Counts the key waits of a replay.
class CountedWaits : public GameEvents {
 public:
  void wait_started(unsigned long /*n*/, const VideoPage& /*displayed*/) override { ++waits; }
  unsigned long waits = 0;
};

double memset_both_pages(VideoPages& pages, int times) {
  const auto start = Clock::now();
  for (int i = 0; i < times; ++i) {
    for (VideoPage& page : pages) {
      for (auto& plane : page.planes) std::memset(plane.data(), i & 0xFF, plane.size());
    }
    benchmark::DoNotOptimize(pages[0].planes[0][0]);
    benchmark::ClobberMemory();
  }
  return seconds_since(start) / times;
}

// A full replay's time per key wait, and that over the time of a memset
// of both pages, measured in turn in the same run.
void BM_FullReplayPerKeyWaitAgainstMemset(benchmark::State& state) {
  const KeyScript script = parse_key_script(rounds_script(500), "bench");
  auto pages = std::make_unique<VideoPages>();
  double per_wait = 0;
  double per_memset = 0;
  unsigned long waits = 0;
  for (auto _ : state) {
    HeadlessPlatform headless;
    ScriptedKeys keys(headless, script);
    CountedWaits counted;
    const auto start = Clock::now();
    play_out(keys, &counted);
    waits = counted.waits;
    per_wait += seconds_since(start) / static_cast<double>(waits);
    per_memset += memset_both_pages(*pages, 2000);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["us_per_wait"] = per_wait / n * 1e6;
  state.counters["memset_us"] = per_memset / n * 1e6;
  state.counters["wait_over_memset"] = per_wait / per_memset;
  state.counters["waits"] = static_cast<double>(waits);
}
BENCHMARK(BM_FullReplayPerKeyWaitAgainstMemset)->Unit(benchmark::kMillisecond);

// --continue FILE, headless, against --keys FILE: a replay of the same
// keys, read from the same file, that composes every screen. Besides the
// means, the ratio of the best times: on a busy machine other work only
// ever adds time, so the best of many tries comes nearest to what each
// costs.
void BM_ContinueHeadless(benchmark::State& state) {
  const ScriptFile script(static_cast<int>(state.range(0)));
  double continued = 0;
  double full = 0;
  double best_continued = std::numeric_limits<double>::infinity();
  double best_full = std::numeric_limits<double>::infinity();
  for (auto _ : state) {
    HeadlessPlatform headless;
    auto start = Clock::now();
    continue_game(script.path(), headless);
    const double one_continued = seconds_since(start);
    HeadlessPlatform again;
    start = Clock::now();
    ScriptedKeys replayed(again, load_key_script(script.path().string()));
    play_out(replayed);
    const double one_full = seconds_since(start);
    continued += one_continued;
    full += one_full;
    best_continued = std::min(best_continued, one_continued);
    best_full = std::min(best_full, one_full);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["continue_ms"] = continued / n * 1e3;
  state.counters["full_replay_ms"] = full / n * 1e3;
  state.counters["continue_over_full"] = continued / full;
  state.counters["best_continue_over_full"] = best_continued / best_full;
}
BENCHMARK(BM_ContinueHeadless)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Reading a long game's key script, which a continued game waits for
// before its first key.
void BM_ReadKeyScript(benchmark::State& state) {
  const ScriptFile script(static_cast<int>(state.range(0)));
  const auto bytes = static_cast<double>(std::filesystem::file_size(script.path()));
  std::size_t events = 0;
  for (auto _ : state) {
    const KeyScript keys = load_key_script(script.path().string());
    events = keys.size();
  }
  state.counters["per_byte"] = benchmark::Counter(
      bytes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["key_bytes"] = static_cast<double>(events);
}
BENCHMARK(BM_ReadKeyScript)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

// The quiet replay alone, as a continued game plays its keys before it
// goes live, and its going live.
void BM_QuietReplay(benchmark::State& state) {
  const KeyScript keys = parse_key_script(rounds_script(static_cast<int>(state.range(0))), "bench");
  for (auto _ : state) {
    HeadlessPlatform headless;
    UntilLive live(headless);
    QuietUntilLive quiet(live);
    ScriptedKeys replayed(quiet, keys);
    play_out(replayed);
  }
}
BENCHMARK(BM_QuietReplay)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace td::bench
