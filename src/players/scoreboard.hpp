// SPDX-License-Identifier: GPL-3.0-or-later
// The scoreboard that opens every round: each player's equities, cash and
// total worth; and, once someone's worth has reached $100,000.00, the winner.
#pragma once

#include "control/console.hpp"
#include "trading/game_state.hpp"

namespace td {

// Composes the scoreboard in the hidden page. With a winner, the
// announcement is shown after the next key, and the key after it restarts
// the program (Restart).
void show_scoreboard(Console& console, GameState& state);

}  // namespace td
