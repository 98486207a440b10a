// SPDX-License-Identifier: GPL-3.0-or-later
// Running the game on a frontend, for every program that plays it.
#pragma once

#include <functional>

#include "core/game_events.hpp"
#include "core/platform.hpp"

namespace td {

class Game;

// How a run of the game ended.
struct RunEnd {
  enum class Reason {
    left,          // the game left (Ctrl-X, or Esc before the players are counted)
    script_ended,  // the headless runner's key script ran out
  };
  Reason reason;
  int status;  // the program's exit status: the game's own when it left, else 0
};

// Plays the game on platform from its first screen until it ends, reporting
// what happens to events (when given); made: shown the game before it
// starts, for what looks at its state as it is played.
RunEnd run_game(Platform& platform, GameEvents* events = nullptr,
                const std::function<void(const Game&)>& made = {});

}  // namespace td
