// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/watched_game.hpp"

#include <algorithm>
#include <memory>
#include <utility>

namespace td {

WatchedGameKeys split_where_the_game_begins(const FoundGame& found) {
  const std::size_t begins = found.saved.game.first_byte;
  return {found.keys.first(begins), found.keys.after(begins)};
}

namespace {

std::string speed_text(int speed) { return "speed " + std::to_string(speed); }

}  // namespace

std::string watch_status_line(const WatchView& view, bool saved) {
  if (view.taken_over) {
    return saved ? "Playing on from the watched game, saved as a new game"
                 : "Playing on from the watched game";
  }
  if (view.at_end) return "Watched to the end   T: play on from here   Ctrl-X: leave";
  if (view.paused) {
    return "Paused (" + speed_text(view.speed) +
           ")   Space: resume   Right: next key   T: take over";
  }
  return "Watching at " + speed_text(view.speed) +
         "   Space: pause   Right: next   +/-: speed   T: take over";
}

std::string watch_title(const WatchView& view) {
  if (view.taken_over) return "Tickertape Duel";
  if (view.at_end) return "Tickertape Duel - watched to the end";
  if (view.paused) return "Tickertape Duel - watching, paused";
  return "Tickertape Duel - watching at " + speed_text(view.speed);
}

LayerMaker watch_layer(WatchPlan plan, WatchedKeys*& made) {
  return [plan = std::move(plan), &made](Platform& keyboard) mutable -> std::unique_ptr<Platform> {
    auto saved = std::make_shared<bool>(false);
    WatchHooks hooks;
    hooks.shown = [&keyboard, saved](const WatchView& view) {
      keyboard.set_title(watch_title(view));
      keyboard.set_status(watch_status_line(view, *saved));
    };
    hooks.taken_over = [take_over = std::move(plan.taken_over), saved] {
      *saved = take_over && take_over();
    };
    auto layer = std::make_unique<WatchedKeys>(keyboard, std::move(plan.watched), plan.speed,
                                               std::make_unique<SteadyWatchClock>(keyboard),
                                               std::move(hooks));
    made = layer.get();
    return layer;
  };
}

void BranchedHistory::record(std::string_view token) {
  if (history_) return history_->add_key(token);
  held_.push_back({std::string(token), 0});
}

void BranchedHistory::video_mode_set(std::uint8_t mode) {
  if (history_) return history_->video_mode_set(mode);
  if (mode == video_mode::graphics) held_.push_back({std::string(), std::time(nullptr)});
}

void BranchedHistory::branch_into(HistoryWriter& history) {
  for (const Held& held : held_) {
    if (held.token.empty()) {
      history.add_game_start(held.when);
    } else {
      history.add_key(held.token);
    }
  }
  held_.clear();
  held_.shrink_to_fit();
  history_ = &history;
}

}  // namespace td
