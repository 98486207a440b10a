// SPDX-License-Identifier: GPL-3.0-or-later
// Watching a saved game back: the keys of its run before it begins, played
// without showing anything, and its own, played as they were; what the
// watcher is shown of the playback; and the new run that taking it over
// begins.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "core/game_events.hpp"
#include "platform/key_script.hpp"
#include "platform/platform_stack.hpp"
#include "platform/watched_keys.hpp"
#include "saves/run_history.hpp"
#include "saves/saved_games.hpp"

namespace td {

// A saved game's keys, split where the game begins: the games of its run
// before it are played first, quietly, for the chance they leave behind.
struct WatchedGameKeys {
  KeyScript before;
  KeyScript watched;
};
WatchedGameKeys split_where_the_game_begins(const FoundGame& found);

// The line under the game and the window's title while a game is watched;
// saved: whether the game taken over is saved.
std::string watch_status_line(const WatchView& view, bool saved);
std::string watch_title(const WatchView& view);

// The watch layer over the keyboard, telling the keyboard's frontend what
// to show; made: set to the layer made.
struct WatchPlan {
  KeyScript watched;
  int speed = 1;
  // Begins the run of the game taken over; whether it is saved.
  std::function<bool()> taken_over;
};
LayerMaker watch_layer(WatchPlan plan, WatchedKeys*& made);

// The run's history of a watched game. While the game is watched nothing
// is saved: the keys the game reads and the starts of its games are held.
// When the watcher takes over, a new run begins with them, as a continued
// game's run begins with the keys it replays, and goes on with every key.
class BranchedHistory : public KeySink, public GameEvents {
 public:
  void record(std::string_view token) override;
  void video_mode_set(std::uint8_t mode) override;
  // Writes what was held into the new run, which is told everything after.
  void branch_into(HistoryWriter& history);

 private:
  // A key's token, or an empty token for a game that started then.
  struct Held {
    std::string token;
    std::time_t when = 0;
  };
  std::vector<Held> held_;
  HistoryWriter* history_ = nullptr;
};

}  // namespace td
