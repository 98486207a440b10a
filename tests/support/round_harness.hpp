// SPDX-License-Identifier: GPL-3.0-or-later
// A console and a game's state on the headless platform, with keys from a
// key script, for in-process tests of the screens and rules of a round: the
// text grid of the displayed page at every key wait, and of any page on
// demand.
#pragma once

#include <string>
#include <vector>

#include "control/console.hpp"
#include "core/platform.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/key_script.hpp"
#include "platform/scripted_keys.hpp"
#include "screen/text_grid.hpp"
#include "trading/game_state.hpp"

namespace td::testing {

// 25 lines of 80 characters, one per cell row.
using Grid = std::vector<std::string>;

inline const TextGridReader& grid_reader() {
  static const TextGridReader reader;
  return reader;
}

inline Grid read_grid(const VideoPage& page) {
  const std::string text = grid_reader().read_page(page);
  Grid grid;
  for (std::size_t row = 0; row < 25; ++row) grid.push_back(text.substr(row * 81, 80));
  return grid;
}

// One row of a page's grid.
inline std::string read_row(const VideoPage& page, int row) {
  std::string text;
  for (int col = 0; col < 80; ++col) text += grid_reader().read_cell(page, row, col).character;
  return text;
}

// Records the bells, the keys and, at every key wait, the error line (row 1)
// of the displayed page and, when keep_grids is set, its whole grid.
class WaitLog : public GameEvents {
 public:
  bool keep_grids = false;
  std::vector<Grid> grids;  // one per wait, as the wait starts
  std::vector<std::string> error_rows;
  int bells = 0;
  std::vector<std::uint8_t> keys;
  void bell_rung() override { ++bells; }
  void wait_started(unsigned long /*n*/, const VideoPage& displayed) override {
    error_rows.push_back(read_row(displayed, 1));
    if (keep_grids) grids.push_back(read_grid(displayed));
  }
  void key_returned(std::uint8_t key) override { keys.push_back(key); }
};

// A new game's money and prices: every slot with $5,000.00 and every price
// at $10.00 (NewGameState holds the set-up to these), nothing pending.
inline GameState fresh_game_state() {
  GameState state;
  state.cash.fill({5, 0, 0});
  state.prices.fill({0, 10, 0});
  state.movements.fill(still);
  return state;
}

class RoundHarness {
 public:
  explicit RoundHarness(const std::string& script = "", bool keep_grids = false)
      : keys(headless, parse_key_script(script, "test")), console(keys, &log) {
    log.keep_grids = keep_grids;
  }

  // A fresh game: its money and prices, named players, the computer's
  // answer, and no movements pending.
  void new_game(int players, bool computer, const std::vector<std::string>& names = {}) {
    state = fresh_game_state();
    state.player_count = players;
    state.computer_plays = computer;
    for (std::size_t k = 0; k < names.size(); ++k) state.names[k] = names[k];
    console.players_counted = true;
  }

  // Runs one operation; false when the key script ran out inside it.
  template <typename Operation>
  bool run(Operation operation) {
    try {
      operation();
      return true;
    } catch (const ScriptEnded&) {
      return false;
    }
  }

  Grid displayed() const { return read_grid(console.displayed()); }
  Grid page(int n) const { return read_grid(console.screen.pages[static_cast<std::size_t>(n)]); }

  HeadlessPlatform headless;
  ScriptedKeys keys;
  WaitLog log;
  Console console;
  GameState state;
};

inline MoneyAmount dollars(std::uint16_t thousands, std::uint16_t units, std::uint16_t cents) {
  return {thousands, units, cents};
}

// A text placed at a column of a grid row.
inline std::string at(const Grid& grid, int row, int col, std::size_t length) {
  return grid[static_cast<std::size_t>(row)].substr(static_cast<std::size_t>(col), length);
}

}  // namespace td::testing
