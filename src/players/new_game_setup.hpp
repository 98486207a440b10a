// SPDX-License-Identifier: GPL-3.0-or-later
// A new game: its fresh state, and the set-up screen on which the players
// give their number, their names and whether the computer plays.
#pragma once

#include "control/console.hpp"
#include "trading/game_state.hpp"

namespace td {

// Every player with $5,000.00 and every price at $10.00, the movements of
// the game's first headline (which is never shown) pending, and the first
// session's figure, both as the chance counters stand.
GameState new_game_state(const ChanceCounters& chance);

// The set-up screen: composed in the hidden page, shown at the key that
// leaves the title screen; then the player count, every name and the
// computer's answer, each refused with an error line until it is right.
void run_set_up(Console& console, GameState& state);

}  // namespace td
