// SPDX-License-Identifier: GPL-3.0-or-later
// The market's arithmetic: how a headline turns into pending movements,
// what a dividend pays, and how a movement changes a price.
#pragma once

#include <cstdint>

#include "core/movement.hpp"
#include "trading/game_state.hpp"

namespace td {

// Adds a headline's effects to the pending movements: the same direction
// keeps the larger, opposite ones cancel by their difference. A drop of an
// area priced below $11.00 is cut to 25 cents.
void merge_headline(GameState& state, int headline_index);
Movement merge_movements(Movement pending, Movement added);

// The cents that one share of area pays in row 0-4 of the dividend table.
std::uint16_t dividend_rate(int row, int area);

// Applies the area's pending rise to its price (stopping at the largest
// price the words hold); and its pending drop, which takes effect only
// while the whole dollars of the drop are below those of the price.
void apply_rise(GameState& state, int area);
bool apply_drop(GameState& state, int area);

}  // namespace td
