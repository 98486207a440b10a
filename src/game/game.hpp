// SPDX-License-Identifier: GPL-3.0-or-later
// One running game: the owner of all its state, and the sequence of its
// screens from the opening text to the winner and round again.
#pragma once

#include "control/console.hpp"
#include "trading/game_state.hpp"

namespace td {

class Game {
 public:
  explicit Game(Platform& platform, GameEvents* events = nullptr) : console_(platform, events) {}

  // Runs games without end: restarts come back to the top; the program
  // leaves only by throwing Leave (or a frontend's ScriptEnded).
  [[noreturn]] void start_up();

  // The parts of a start-up and of a round, in order.
  void show_opening_screens();
  void new_game();
  void play_round();

  Console& console() { return console_; }
  const Console& console() const { return console_; }
  GameState& state() { return state_; }
  const GameState& state() const { return state_; }
  int round_number() const { return round_number_; }

 private:
  Console console_;
  GameState state_;
  int round_number_ = 0;  // completed rounds of the current game
};

// The portfolio phase of a round (round_number 0 the first): every human
// player's turn in the order of entry, then the computer's.
void run_portfolio_phase(Console& console, GameState& state, int round_number);

}  // namespace td
