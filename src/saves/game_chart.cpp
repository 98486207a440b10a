// SPDX-License-Identifier: GPL-3.0-or-later
#include "saves/game_chart.hpp"

#include <algorithm>

#include "market/headlines.hpp"
#include "players/new_game_setup.hpp"
#include "trading/money.hpp"

namespace td {
namespace {

// Rebuilds a saved game's figures by replaying its keys. chart_of enters the starting state as
// round 0, then the two callbacks given to replay_keys work together: the first notes which game
// is running, the second adds a round when that is the wanted game.
std::vector<MoneyAmount> worth_in_order(const GameState& state) {
  GameState valued = state;
  compute_totals(valued);
  std::vector<MoneyAmount> worth;
  for (int slot = 0; slot < slot_count; ++slot) {
    // Slots that do not play are skipped: with slots 0 and 2 playing, slot 2's worth is at index
    // 1.
    if (slot_plays(valued, slot)) worth.push_back(valued.total[static_cast<std::size_t>(slot)]);
  }
  return worth;
}

}  // namespace

GameChart chart_of(const KeyScript& keys, const GameInRun& game) {
  GameChart chart;
  for (const PlayerWorth& player : game.players) chart.players.push_back(player.name);
  const GameState start = new_game_state({});
  ChartRound first;
  first.prices = start.prices;
  first.worth.assign(game.players.size(), start.cash[0]);
  chart.rounds.push_back(first);

  int number = 0;
  const KeyScript played_keys = keys.first(game.key_bytes);
  replay_keys(played_keys, {
                               [&](int started) { number = started; },
                               [&](const Game& played, std::size_t /*read*/, bool own_state) {
                                 if (number != game.number || !own_state) return;
                                 // Takes each round once: with only the start stored the size is
                                 // 1, so round 1 is added, and a further report of round 1 meets
                                 // size 2 and is dropped.
                                 if (played.round_number() < static_cast<int>(chart.rounds.size()))
                                   return;
                                 const GameState& state = played.state();
                                 ChartRound round;
                                 round.prices = state.prices;
                                 round.worth = worth_in_order(state);
                                 round.headline = std::string(headline(state.paper_headline).text);
                                 chart.rounds.push_back(std::move(round));
                               },
                               false,
                           });
  return chart;
}

}  // namespace td
