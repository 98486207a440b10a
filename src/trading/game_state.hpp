// SPDX-License-Identifier: GPL-3.0-or-later
// Everything that belongs to one game: the players, their money and shares,
// the prices, and what the market has pending. A new game is a fresh one.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "core/money.hpp"
#include "core/movement.hpp"

namespace td {

// The figure of a market session, and the portrait of the newspaper.
enum class Animal { bull, bear };

struct GameState {
  // The players: human slots 0 to player_count - 1, in the order of entry,
  // and the computer's slot when it plays.
  int player_count = 0;  // 0 until the players are counted
  bool computer_plays = false;
  std::array<std::string, slot_count - 1> names;

  // Money and shares, by slot and then area (area - 1).
  std::array<MoneyAmount, slot_count> cash{};
  std::array<MoneyAmount, slot_count> equities{};
  std::array<MoneyAmount, slot_count> total{};
  std::array<std::array<Holding, area_count>, slot_count> holdings{};
  std::array<std::array<MoneyAmount, area_count>, slot_count> holding_values{};
  std::array<MoneyAmount, area_count> prices{};
  std::optional<int> winner_slot;

  // The market: how each area's price moves at the next session, the
  // headline that announced it, and the pictures.
  std::array<Movement, area_count> movements{};
  int paper_headline = 0;
  Animal news_portrait = Animal::bear;
  Animal session_figure = Animal::bear;

  MoneyAmount& price_of(int area) { return prices[static_cast<std::size_t>(area - 1)]; }
  const MoneyAmount& price_of(int area) const { return prices[static_cast<std::size_t>(area - 1)]; }
  Holding& holding(int slot, int area) {
    return holdings[static_cast<std::size_t>(slot)][static_cast<std::size_t>(area - 1)];
  }
  const Holding& holding(int slot, int area) const {
    return holdings[static_cast<std::size_t>(slot)][static_cast<std::size_t>(area - 1)];
  }
  Movement& movement_of(int area) { return movements[static_cast<std::size_t>(area - 1)]; }
  Movement movement_of(int area) const { return movements[static_cast<std::size_t>(area - 1)]; }
};

// The slots that play, in turn order: the humans, then the computer.
inline bool slot_plays(const GameState& state, int slot) {
  return slot < state.player_count || (slot == computer_slot && state.computer_plays);
}

}  // namespace td
