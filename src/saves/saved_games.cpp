// SPDX-License-Identifier: GPL-3.0-or-later
#include "saves/saved_games.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>

#include "core/keys.hpp"
#include "platform/headless/headless_frontend.hpp"
#include "platform/quiet_replay.hpp"
#include "platform/scripted_keys.hpp"
#include "saves/game_tally.hpp"
#include "saves/run_history.hpp"
#include "saves/run_summary.hpp"

namespace td {
namespace {

// Counts the key bytes that the game reads through it.
class CountedKeys : public PlatformLayer {
 public:
  using PlatformLayer::PlatformLayer;
  std::uint8_t read_key_byte() override {
    ++read_;
    return inner_.read_key_byte();
  }
  std::size_t read() const { return read_; }

 private:
  std::size_t read_ = 0;
};

class WatchEvents : public GameEvents {
 public:
  WatchEvents(const ReplayWatch& watch, const CountedKeys& keys) : watch_(watch), keys_(keys) {}
  void attach(const Game& game) { game_ = &game; }
  void video_mode_set(std::uint8_t mode) override {
    if (mode != video_mode::graphics) return;
    own_state_ = false;
    if (watch_.game_started) watch_.game_started(++games_);
  }
  void wait_started(unsigned long /*n*/, const VideoPage& /*displayed*/) override {
    if (game_->state().player_count == 0) own_state_ = true;
    if (watch_.key_wait) watch_.key_wait(*game_, keys_.read(), own_state_);
  }
  bool looks_at_pages() const override { return watch_.looks_at_pages; }

 private:
  const ReplayWatch& watch_;
  const CountedKeys& keys_;
  const Game* game_ = nullptr;
  int games_ = 0;
  bool own_state_ = false;
};

}  // namespace

// Nobody sees the pages of the replay: the game composes them only for a
// watch that looks at them.
void replay_keys(const KeyScript& keys, const ReplayWatch& watch) {
  const std::unique_ptr<Platform> headless = make_headless_frontend();
  QuietUntilLive quiet(*headless);
  ScriptedKeys scripted(quiet, keys);
  CountedKeys counted(scripted);
  WatchEvents events(watch, counted);
  auto game = std::make_unique<Game>(counted, &events);
  if (!watch.looks_at_pages) game->console().screen.compose_never();
  events.attach(*game);
  try {
    game->start_up();
  } catch (const Leave&) {
  } catch (const ScriptEnded&) {
  }
}

namespace {

// What one replay of a run finds: its games and where it was left.
struct RunReplayed {
  std::vector<GameInRun> games;
  std::size_t left_at = 0;
};

RunReplayed replay_run(const KeyScript& keys) {
  GameTally tally;
  const auto start = [&tally](int number) { tally.game_started(number); };
  const auto wait = [&tally](const Game& game, std::size_t read, bool own_state) {
    tally.key_wait(game, read, own_state);
  };
  replay_keys(keys, {start, wait, false});
  return {tally.take_games(), tally.left_at()};
}

}  // namespace

std::vector<GameInRun> games_in(const KeyScript& keys) { return replay_run(keys).games; }

namespace {

// What the keys alone tell of where a run was left. Every key wait ends
// with a key other than 0 (a returned key, a restart or a leaving), or
// where the keys run out; Ctrl-X leaves wherever it comes. Whether an Esc
// restarts or leaves depends on whether the players were counted, which
// only the game knows.
struct LeftByTheKeys {
  std::size_t last_wait = 0;  // where the last key wait began, each Esc a restart
  std::optional<std::size_t> after_last_esc;
};

LeftByTheKeys left_by_the_keys(const KeyScript& keys) {
  LeftByTheKeys found;
  std::size_t read = 0;
  for (auto at = keys.begin(); at != keys.end();) {
    std::uint8_t key = at->byte;
    ++at;
    ++read;
    if (key::starts_extended_key(key)) {
      if (at == keys.end()) break;  // half a key: the wait goes on
      key = at->byte;
      ++at;
      ++read;
    }
    if (key == key::ctrl_x) break;
    if (key == key::esc) found.after_last_esc = read;
    if (key != 0) found.last_wait = read;
  }
  return found;
}

}  // namespace

// The keys are replayed only as far as their last Esc: after it, the keys
// alone tell where the run was left.
std::size_t left_at(const KeyScript& keys) {
  const LeftByTheKeys by_keys = left_by_the_keys(keys);
  if (!by_keys.after_last_esc) return by_keys.last_wait;
  const std::size_t replayed = replay_run(keys.first(*by_keys.after_last_esc)).left_at;
  // Had every Esc restarted, a new game would wait for its first key there.
  return replayed == *by_keys.after_last_esc ? by_keys.last_wait : replayed;
}

namespace {

std::time_t modified(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_mtime : 0;
}

// A game's name: its run's, a dash and the game's number in the run.
std::string game_name(const std::string& run, int number) {
  return run + "-" + std::to_string(number);
}

std::vector<SavedGame> games_of_run(const std::filesystem::path& run, std::vector<RunNote>& notes) {
  RunSummary summary = summary_of(run);
  const std::string run_name = SaveFolder::run_name(run);
  if (summary.cut_off) notes.push_back({RunNote::Kind::cut_off, run, {}});
  std::vector<SavedGame> games;
  const auto run_file = std::make_shared<const std::filesystem::path>(run);
  const std::size_t replayed = summary.continued ? summary.continued->key_bytes : 0;
  games.reserve(summary.games.size());
  for (SummarisedGame& summarised : summary.games) {
    GameInRun& game = summarised.game;
    if (game.key_bytes < replayed) continue;
    // The game the replay ends in plays on from the continued one.
    const bool continues = summary.continued && game.first_byte <= replayed;
    const int number = game.number;
    games.push_back({game_name(run_name, number), run_file, std::move(game), summarised.last_played,
                     continues ? std::optional(summary.continued->game) : std::nullopt, 1});
  }
  return games;
}

// Puts aside each game that a later run played on, counting the sittings
// of the game that did; runs: their games, newest run first.
void put_aside_continued(std::vector<std::vector<SavedGame>>& runs, FolderGames& found) {
  // Only the games that are continued somewhere need finding by name.
  std::set<std::string> continued;
  std::vector<SavedGame*> continuing;
  for (std::vector<SavedGame>& run : runs) {
    for (SavedGame& saved : run) {
      if (!saved.continues) continue;
      continued.insert(*saved.continues);
      continuing.push_back(&saved);
    }
  }
  std::map<std::string, SavedGame*> by_name;
  for (std::vector<SavedGame>& run : runs) {
    for (SavedGame& saved : run) {
      if (continued.contains(saved.name)) by_name[saved.name] = &saved;
    }
  }
  std::set<const SavedGame*> played_on;
  for (SavedGame* const saved : continuing) {
    // Back along the games it continues, each run at most once; one whose
    // run is gone was a sitting all the same.
    std::set<const SavedGame*> seen{saved};
    int sittings = 1;
    for (const SavedGame* at = saved; at->continues;) {
      ++sittings;
      const auto earlier = by_name.find(*at->continues);
      if (earlier == by_name.end() || !seen.insert(earlier->second).second) break;
      if (at == saved) played_on.insert(earlier->second);
      at = earlier->second;
    }
    saved->sittings = sittings;
  }
  // The games are moved out a run at a time, newest first, and each run is
  // let go as soon as it is empty: a run may hold a million games. The
  // first run, when none of its games is put aside, is taken whole.
  for (std::vector<SavedGame>& run : runs) {
    const bool none_aside = std::none_of(
        run.begin(), run.end(), [&](const SavedGame& saved) { return played_on.contains(&saved); });
    if (found.games.empty() && none_aside) {
      std::reverse(run.begin(), run.end());
      found.games = std::move(run);
      continue;
    }
    for (auto saved = run.rbegin(); saved != run.rend(); ++saved) {
      auto& list = played_on.contains(&*saved) ? found.continued_since : found.games;
      list.push_back(std::move(*saved));
    }
    run = {};
  }
}

// Orders the games by when they were last played, newest first, those
// played at once in the order they came; a list of many games is sorted
// by where each stands, and each game is moved once.
void newest_played_first(std::vector<SavedGame>& games) {
  const auto newer = [](const SavedGame& a, const SavedGame& b) {
    return a.last_played > b.last_played;
  };
  if (std::is_sorted(games.begin(), games.end(), newer)) return;
  std::vector<std::size_t> order(games.size());
  for (std::size_t at = 0; at < order.size(); ++at) order[at] = at;
  std::stable_sort(order.begin(), order.end(), [&games, &newer](std::size_t a, std::size_t b) {
    return newer(games[a], games[b]);
  });
  std::vector<SavedGame> sorted;
  sorted.reserve(games.size());
  for (const std::size_t at : order) sorted.push_back(std::move(games[at]));
  games = std::move(sorted);
}

}  // namespace

FolderGames saved_games(const SaveFolder& folder) {
  FolderGames found;
  std::vector<std::vector<SavedGame>> runs;  // newest first, as read
  for (const std::filesystem::path& run : folder.runs()) {
    try {
      runs.push_back(games_of_run(run, found.notes));
    } catch (const KeyScriptError& error) {
      found.notes.push_back({RunNote::Kind::unreadable, run, error.what()});
    }
  }
  put_aside_continued(runs, found);
  newest_played_first(found.games);
  return found;
}

std::optional<FolderGames> games_of_named_run(const SaveFolder& folder, const std::string& game) {
  const auto dash = game.rfind('-');
  if (dash == std::string::npos) return std::nullopt;
  const std::string file_name = game.substr(0, dash) + ".keys";
  if (!SaveFolder::is_run_file_name(file_name)) return std::nullopt;
  const std::filesystem::path run = folder.path() / file_name;
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(run, error))) {
    return std::nullopt;
  }
  FolderGames found;
  try {
    std::vector<SavedGame> games = games_of_run(run, found.notes);
    found.games.assign(games.rbegin(), games.rend());
  } catch (const KeyScriptError& unreadable) {
    found.notes.push_back({RunNote::Kind::unreadable, run, unreadable.what()});
  }
  return found;
}

FoundGame last_game_of_script(const std::filesystem::path& script) {
  KeyScript keys = load_key_script(script.string());
  const RunReplayed replayed = replay_run(keys);
  const std::vector<GameInRun>& games = replayed.games;
  FoundGame found;
  found.saved.run_file = std::make_shared<const std::filesystem::path>(script);
  found.saved.name = script.filename().string();
  found.saved.last_played = modified(script);
  if (!games.empty()) found.saved.game = games.back();
  found.saved.game.key_bytes = replayed.left_at;
  keys.resize(std::min(keys.size(), found.saved.game.key_bytes));
  found.keys = std::move(keys);
  return found;
}

FoundGame script_to_continue(const std::filesystem::path& script) {
  KeyScript keys = load_key_script(script.string());
  FoundGame found;
  found.saved.run_file = std::make_shared<const std::filesystem::path>(script);
  found.saved.name = script.filename().string();
  found.saved.last_played = modified(script);
  found.saved.game.key_bytes = left_at(keys);
  keys.resize(found.saved.game.key_bytes);
  found.keys = std::move(keys);
  return found;
}

FoundGame with_its_keys(const SavedGame& saved) {
  LoadedHistory history = load_history(saved.run());
  history.keys.resize(std::min(history.keys.size(), saved.game.key_bytes));
  return {saved, std::move(history.keys), std::move(history.join_code), std::move(history.seats),
          std::move(history.typed)};
}

}  // namespace td
