// SPDX-License-Identifier: GPL-3.0-or-later
// The chart of a saved game: the seven areas' prices and every player's
// total worth after each round, with the round's headline (chart_layout
// places them, chart_svg draws them).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/money.hpp"
#include "saves/saved_games.hpp"

namespace td {

struct ChartRound {
  std::array<MoneyAmount, area_count> prices{};
  std::vector<MoneyAmount> worth;  // by player, in the order of GameChart::players
  std::string headline;            // of the newspaper that ended the round; none at the start
};

struct GameChart {
  std::string title;     // the players and the date
  std::string subtitle;  // the game and how far it got
  std::vector<std::string> players;
  std::vector<ChartRound> rounds;  // the start, then one per completed round
};

// Replays the run's keys up to where the game was left and takes its
// figures after every round.
// The titles are left to the caller.
GameChart chart_of(const KeyScript& keys, const GameInRun& game);

}  // namespace td
