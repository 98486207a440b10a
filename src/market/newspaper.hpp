// SPDX-License-Identifier: GPL-3.0-or-later
// The newspaper front page that closes every round: the street, the page
// with its art, the portrait that goes with the news, and the headline that
// announces the next market session.
#pragma once

#include "screen/screen.hpp"
#include "trading/game_state.hpp"

namespace td {

void draw_newspaper(Screen& screen, const GameState& state);

}  // namespace td
