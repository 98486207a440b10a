// SPDX-License-Identifier: GPL-3.0-or-later
// What the replay benchmarks share: long games as key scripts, a game
// played until its keys run out, and a continued game up to the moment it
// goes live, as --continue FILE does it.
#pragma once

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "game/game.hpp"
#include "platform/key_script.hpp"
#include "platform/quiet_replay.hpp"
#include "platform/scripted_keys.hpp"
#include "saves/saved_games.hpp"

namespace td::bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Two players without the computer: the first buys and sells again each
// round, both hold; the poll counts vary so that the headlines do.
inline std::string rounds_script(int rounds) {
  std::string script = "k k 2 \"Ann\" Enter \"Bo\" Enter n\n";
  for (int round = 0; round < rounds; ++round) {
    script +=
        "k k b 1 \"25\" Enter s 1 \"25\" Enter h " + std::to_string(round * 13 % 35) + ":h k k\n";
  }
  return script;
}

// Plays until the keys run out (or the game leaves).
inline void play_out(Platform& platform, GameEvents* events = nullptr) {
  auto game = std::make_unique<Game>(platform, events);
  try {
    game->start_up();
  } catch (const ScriptEnded&) {
  } catch (const Leave&) {
  }
}

// A key-script file of that many rounds, removed when done with.
class ScriptFile {
 public:
  explicit ScriptFile(int rounds)
      : path_(std::filesystem::temp_directory_path() /
              ("td-bench-" + std::to_string(::getpid()) + "-" + std::to_string(rounds) + ".keys")) {
    std::ofstream(path_) << rounds_script(rounds);
  }
  ~ScriptFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  ScriptFile(const ScriptFile&) = delete;
  ScriptFile& operator=(const ScriptFile&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The frontend's first key test shows the game and ends the run: the game
// is live.
class UntilLive : public PlatformLayer {
 public:
  using PlatformLayer::PlatformLayer;
  KeyTest test_for_key() override {
    inner_.pump();
    throw ScriptEnded{};
  }
};

// The script's last game found in it, its keys replayed quietly, up to its
// first live key test on the frontend.
inline void continue_game(const std::filesystem::path& script, Platform& frontend) {
  FoundGame found = script_to_continue(script);
  UntilLive live(frontend);
  QuietUntilLive quiet(live);
  ScriptedKeys replayed(quiet, std::move(found.keys));
  play_out(replayed);
}

}  // namespace td::bench
