// SPDX-License-Identifier: GPL-3.0-or-later
// A game's chart as one self-contained SVG picture, drawn from its layout:
// the headlines of the biggest moves printed, and every round's headline
// shown when the pointer rests on it.
#pragma once

#include <string>

#include "saves/game_chart.hpp"

namespace td {

std::string chart_svg(const GameChart& chart);

}  // namespace td
