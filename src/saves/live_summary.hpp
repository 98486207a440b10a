// SPDX-License-Identifier: GPL-3.0-or-later
// A run's summary kept as the run is played, and written beside the run
// when the run is done, so that the run is listed and continued without a
// replay. Told every key the run's history holds (as the recorder's sink)
// and every key wait of the game (as its events), it finds the games that
// a replay of the history would find.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/game_events.hpp"
#include "game/game.hpp"
#include "platform/scripted_keys.hpp"
#include "platform/whole_file.hpp"
#include "saves/game_tally.hpp"
#include "saves/run_history.hpp"

namespace td {

class LiveSummary : public GameEvents, public KeySink {
 public:
  // The game played, whose state is looked at at every key wait.
  void attach(const Game& game) { game_ = &game; }

  void record(std::string_view token) override;
  void video_mode_set(std::uint8_t mode) override;
  void wait_started(unsigned long n, const VideoPage& displayed) override;
  bool looks_at_pages() const override { return false; }

  // Writes the summary beside the history's run, once the run is done and
  // nothing more is written to it: with the run's size and time as they
  // are then, what the history says of itself, and the games found. Once
  // only: the games are handed over. watch: told each step of the write.
  std::optional<WholeFileFailure> write_beside(const HistoryWriter& history,
                                               const WholeFileWatch& watch = {});

 private:
  const Game* game_ = nullptr;
  GameTally tally_;
  std::size_t key_bytes_ = 0;
  int games_ = 0;
  // Whether the game's state is already this game's: until the set-up of a
  // new game starts, it is still the last game's.
  bool own_state_ = false;
  bool known_ = true;
};

}  // namespace td
