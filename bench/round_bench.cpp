// How long each of the four screens of a round takes to compose, and how
// fast a whole game of 500 rounds replays headless.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "control/game.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/key_script.hpp"
#include "platform/scripted_keys.hpp"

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
void set_up_round(td::Game& game) {
  game.reset_game_state();
  game.state.player_count = 4;
  game.state.computer_plays = 'Y';
  const char* names[] = {"Alexandra", "Bo", "Cy", "Di"};
  for (int k = 0; k < 4; ++k) {
    std::memcpy(game.screen.messages.characters(td::msg::first_name + k), names[k],
                std::strlen(names[k]));
  }
  for (int slot = 0; slot < td::slot_count; ++slot) {
    for (int area = 0; area < td::area_count; ++area) {
      // Far below a winning total, so that the scoreboard returns.
      game.state.holdings[slot][area] = {0, static_cast<std::uint16_t>(100 * slot + 37 * area), 0};
    }
  }
  game.round_number = 1;
  game.screen.mirror_bull();
}

void BM_ComposeScoreboard(benchmark::State& state) {
  AlwaysHold keys;
  td::Game game(keys);
  set_up_round(game);
  game.screen.draw_page = 1;
  for (auto _ : state) {
    game.show_scoreboard();
    benchmark::DoNotOptimize(game.screen.pages[1].planes[0][0]);
  }
}
BENCHMARK(BM_ComposeScoreboard)->Unit(benchmark::kMicrosecond);

// One human player who holds at once, then the computer's turn, whose trades
// change nothing that later iterations need (round 1, no movements).
void BM_ComposePortfolio(benchmark::State& state) {
  AlwaysHold keys;
  td::Game game(keys);
  set_up_round(game);
  game.state.player_count = 1;
  game.clear_movements();
  for (auto _ : state) {
    game.screen.draw_page = 0;
    game.run_portfolio_turns();
    benchmark::DoNotOptimize(game.screen.pages[0].planes[0][0]);
  }
}
BENCHMARK(BM_ComposePortfolio)->Unit(benchmark::kMicrosecond);

void BM_ComposeMarketSession(benchmark::State& state) {
  AlwaysHold keys;
  td::Game game(keys);
  set_up_round(game);
  game.screen.draw_page = 1;
  for (auto _ : state) {
    // Same starting prices and a headline with gainers and losers every time.
    state.PauseTiming();
    game.state.prices.fill({0, 12, 50});
    game.clear_movements();
    game.merge_headline(91);
    state.ResumeTiming();
    game.run_market_session();
    benchmark::DoNotOptimize(game.screen.pages[1].planes[0][0]);
  }
}
BENCHMARK(BM_ComposeMarketSession)->Unit(benchmark::kMicrosecond);

void BM_ComposeNewspaper(benchmark::State& state) {
  AlwaysHold keys;
  td::Game game(keys);
  set_up_round(game);
  game.state.paper_headline = 72;
  game.state.news_picture_pick = 2;
  game.screen.draw_page = 0;
  for (auto _ : state) {
    game.show_newspaper();
    benchmark::DoNotOptimize(game.screen.pages[0].planes[0][0]);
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
    if (game.round_number != 500) state.SkipWithError("the replay did not play 500 rounds");
    benchmark::DoNotOptimize(game.state.cash[0]);
  }
}
BENCHMARK(BM_Replay500Rounds)->Unit(benchmark::kMillisecond);

}  // namespace
