// SPDX-License-Identifier: GPL-3.0-or-later
// The games of a run as it is played or replayed: told where each game
// starts and what the game holds at every key wait, it finds each game that
// got as far as counting its players, where it begins and was left, its
// rounds and what everyone is worth. A replay of the run and the run as it
// is played tell it the same, so both find the same games.
#pragma once

#include <cstddef>
#include <vector>

#include "game/game.hpp"
#include "saves/saved_games.hpp"
#include "trading/game_state.hpp"

namespace td {

class GameTally {
 public:
  // A new game starts (its number from 1): until its set-up starts, the
  // state is still the last game's.
  void game_started(int number);
  // A key wait of the game, with the key bytes the game has read by then;
  // own_state: whether the game's state is already this game's.
  void key_wait(const Game& game, std::size_t key_bytes_read, bool own_state);

  // Closes the game being played (kept once its players are counted) and
  // hands over every game found; the tally is done then.
  std::vector<GameInRun> take_games();
  // The key bytes read by the last key wait.
  std::size_t left_at() const { return left_at_; }

 private:
  void close_current();

  std::vector<GameInRun> closed_;
  GameInRun current_;
  // The state at the game's last key wait, valued once the game is closed.
  GameState last_state_;
  bool waited_ = false;
  bool counted_ = false;
  std::size_t left_at_ = 0;
};

// What everyone plays for in a game's state, in the order of the slots.
std::vector<PlayerWorth> worth_of(const GameState& state);

}  // namespace td
