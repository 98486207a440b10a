// SPDX-License-Identifier: GPL-3.0-or-later
// The newspaper's 35 headlines, each with how it moves the seven areas at
// the next market session.
#pragma once

#include <array>
#include <string_view>

#include "core/money.hpp"
#include "core/movement.hpp"

namespace td {

constexpr int headline_count = 35;

struct Headline {
  std::string_view text;
  // Metals, Oil, Utilities, Transportation, Bonds, Housing Market, Industrials.
  std::array<Movement, area_count> effects;
};

// Headline 0 to 34, as the chance counters pick it.
const Headline& headline(int index);

}  // namespace td
