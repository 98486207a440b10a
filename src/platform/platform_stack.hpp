// SPDX-License-Identifier: GPL-3.0-or-later
// The layers a run puts between its frontend and the game, built in the one
// order that works: the player's own key script over the keyboard, keys
// from elsewhere over both, the quiet replay, the keys replayed first, and
// the recorder on top, which sees every key the game reads.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/platform.hpp"
#include "platform/key_script.hpp"
#include "platform/quiet_replay.hpp"
#include "platform/scripted_keys.hpp"

namespace td {

// Makes a layer over the platform beneath it.
using LayerMaker = std::function<std::unique_ptr<Platform>(Platform& beneath)>;

// What a run plays with, from the frontend up. Whatever is left empty is
// not in the stack.
struct PlatformStackPlan {
  // Keys taken from a script before the keyboard's own, beneath the keys
  // from elsewhere (a joined player's --keys: what this player types).
  std::optional<KeyScript> keyboard_script;
  // Keys of that script still to come, read as they come (a pipe's).
  std::unique_ptr<KeyEventSource> keyboard_script_coming;
  // Keys from elsewhere over the keyboard: a joined game's keys, the
  // host's keyboard shared with its players, or a watched game's.
  LayerMaker keys_from_elsewhere;
  // Whether the keys replayed first are played showing and sounding
  // nothing until the game is live (a continued game, a game joined late).
  bool quiet_replay = false;
  // Over the quiet layer, seeing every key test of the replay.
  LayerMaker replay_watch;
  // The keys played first: a continued game's, a key script's, the game so
  // far at the host.
  std::optional<KeyScript> replayed_keys;
  // Keys played after those, read as they come (a pipe's).
  std::unique_ptr<KeyEventSource> replayed_keys_coming;
  // Where the recorder hands every key the game reads.
  std::vector<KeySink*> sinks;
};

// Owns the layers over a frontend, which must outlive it.
class PlatformStack {
 public:
  PlatformStack(Platform& frontend, PlatformStackPlan plan);
  ~PlatformStack();
  PlatformStack(const PlatformStack&) = delete;
  PlatformStack& operator=(const PlatformStack&) = delete;

  // What the game plays with: the recorder.
  Platform& top() { return *top_; }
  // Whether the quiet replay has ended (true when there is none).
  bool live() const { return quiet_ == nullptr || quiet_->live(); }

 private:
  void add(std::unique_ptr<Platform> layer);
  template <class Layer, class... Arguments>
  Layer& add_new(Arguments&&... arguments);

  std::vector<std::unique_ptr<Platform>> layers_;  // from the frontend up
  Platform* top_;
  QuietUntilLive* quiet_ = nullptr;
};

}  // namespace td
