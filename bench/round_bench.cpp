// SPDX-License-Identifier: GPL-3.0-or-later
// How long each of the four screens of a round takes to compose, and how
// fast a whole game of 500 rounds replays headless.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "game/game.hpp"
#include "market/market_model.hpp"
#include "market/market_session.hpp"
#include "market/newspaper.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/key_script.hpp"
#include "platform/scripted_keys.hpp"
#include "players/new_game_setup.hpp"
#include "players/scoreboard.hpp"

namespace {

// A keyboard on which H is always waiting: the portfolio phase of one
// player takes the first key and holds with the second.
class AlwaysHold : public td::Platform {
 public:
  void attach_pages(const td::VideoPages& /*pages*/) override {}
  void set_video_mode(std::uint8_t /*mode*/) override {}
  void show_page(int /*page*/) override {}
  td::KeyTest test_for_key() override { return {0, true}; }
  std::uint8_t read_key_byte() override { return 'H'; }
  void ring_bell() override {}
};

// A game in its second round: four players and the computer, with holdings
// in every area so that every column and line has figures.
td::GameState second_round() {
  td::GameState state = td::new_game_state({});
  state.player_count = 4;
  state.computer_plays = true;
  state.names = {"Alexandra", "Bo", "Cy", "Di"};
  for (std::size_t slot = 0; slot < td::slot_count; ++slot) {
    for (std::size_t area = 0; area < td::area_count; ++area) {
      // Far below a winning total, so that the scoreboard returns.
      state.holdings[slot][area] = {0, static_cast<std::uint16_t>(100 * slot + 37 * area), 0};
    }
  }
  return state;
}

void BM_ComposeScoreboard(benchmark::State& state) {
  AlwaysHold keys;
  td::Game game(keys);
  game.state() = second_round();
  game.console().screen.draw_page = 1;
  for (auto _ : state) {
    td::show_scoreboard(game.console(), game.state());
    benchmark::DoNotOptimize(game.console().screen.pages[1].planes[0][0]);
  }
}
BENCHMARK(BM_ComposeScoreboard)->Unit(benchmark::kMicrosecond);

// One human player who holds at once, then the computer's turn, whose trades
// change nothing that later iterations need (round 1, no movements).
void BM_ComposePortfolio(benchmark::State& state) {
  AlwaysHold keys;
  td::Game game(keys);
  game.state() = second_round();
  game.state().player_count = 1;
  game.state().movements.fill(td::still);
  for (auto _ : state) {
    game.console().screen.draw_page = 0;
    td::run_portfolio_phase(game.console(), game.state(), 1);
    benchmark::DoNotOptimize(game.console().screen.pages[0].planes[0][0]);
  }
}
BENCHMARK(BM_ComposePortfolio)->Unit(benchmark::kMicrosecond);

void BM_ComposeMarketSession(benchmark::State& state) {
  td::Screen screen;
  screen.draw_page = 1;
  td::GameState game = second_round();
  for (auto _ : state) {
    // Same starting prices and a headline with gainers and losers every time.
    state.PauseTiming();
    game.prices.fill({0, 12, 50});
    game.movements.fill(td::still);
    td::merge_headline(game, 21);
    state.ResumeTiming();
    td::draw_market_session(screen, td::apply_session(game, {}));
    benchmark::DoNotOptimize(screen.pages[1].planes[0][0]);
  }
}
BENCHMARK(BM_ComposeMarketSession)->Unit(benchmark::kMicrosecond);

void BM_ComposeNewspaper(benchmark::State& state) {
  td::Screen screen;
  td::GameState game = second_round();
  game.paper_headline = 2;
  game.news_portrait = td::Animal::bull;
  for (auto _ : state) {
    td::draw_newspaper(screen, game);
    benchmark::DoNotOptimize(screen.pages[0].planes[0][0]);
  }
}
BENCHMARK(BM_ComposeNewspaper)->Unit(benchmark::kMicrosecond);

// Two players without the computer: the first buys and sells again each
// round, both hold; the poll counts vary so that the headlines do.
std::string five_hundred_rounds() {
  std::string script = "k k 2 \"Ann\" Enter \"Bo\" Enter n\n";
  for (int round = 0; round < 500; ++round) {
    script +=
        "k k b 1 \"25\" Enter s 1 \"25\" Enter h " + std::to_string(round * 13 % 35) + ":h k k\n";
  }
  return script;
}

void BM_Replay500Rounds(benchmark::State& state) {
  const td::KeyScript script = td::parse_key_script(five_hundred_rounds(), "bench");
  for (auto _ : state) {
    td::HeadlessPlatform headless;
    td::ScriptedKeys keys(headless, script);
    td::Game game(keys);
    try {
      game.start_up();
    } catch (const td::ScriptEnded&) {
    }
    if (game.round_number() != 500) state.SkipWithError("the replay did not play 500 rounds");
    benchmark::DoNotOptimize(game.state().cash[0]);
  }
}
BENCHMARK(BM_Replay500Rounds)->Unit(benchmark::kMillisecond);

}  // namespace
