// SPDX-License-Identifier: GPL-3.0-or-later
#include "saves/saved_games.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "platform/headless/headless_frontend.hpp"
#include "platform/scripted_keys.hpp"
#include "saves/run_history.hpp"
#include "trading/money.hpp"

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

 private:
  const ReplayWatch& watch_;
  const CountedKeys& keys_;
  const Game* game_ = nullptr;
  int games_ = 0;
  bool own_state_ = false;
};

std::string computer_name() {
  std::string name(text_of(Message::computer_name));
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

std::vector<PlayerWorth> worth_of(const GameState& state) {
  GameState valued = state;
  compute_totals(valued);
  std::vector<PlayerWorth> players;
  for (int slot = 0; slot < slot_count; ++slot) {
    if (!slot_plays(valued, slot)) continue;
    const std::string name =
        slot == computer_slot ? computer_name() : valued.names[static_cast<std::size_t>(slot)];
    players.push_back({name, valued.total[static_cast<std::size_t>(slot)]});
  }
  return players;
}

}  // namespace

void replay_keys(const KeyScript& keys, const ReplayWatch& watch) {
  const std::unique_ptr<Platform> headless = make_headless_frontend();
  ScriptedKeys scripted(*headless, keys);
  CountedKeys counted(scripted);
  WatchEvents events(watch, counted);
  auto game = std::make_unique<Game>(counted, &events);
  events.attach(*game);
  try {
    game->start_up();
  } catch (const Leave&) {
  } catch (const ScriptEnded&) {
  }
}

std::vector<GameInRun> games_in(const KeyScript& keys) {
  std::vector<GameInRun> games;
  GameInRun current;
  bool waited = false;
  bool counted = false;
  const auto close = [&] {
    if (counted) games.push_back(current);
  };
  const auto start = [&](int number) {
    close();
    current = {};
    current.number = number;
    waited = counted = false;
  };
  const auto wait = [&](const Game& game, std::size_t read, bool own_state) {
    if (!waited) current.first_byte = read;
    waited = true;
    current.key_bytes = read;
    const GameState& state = game.state();
    counted = own_state && state.player_count > 0;
    if (counted) {
      current.rounds = game.round_number();
      current.players = worth_of(state);
    }
  };
  replay_keys(keys, {start, wait});
  close();
  return games;
}

std::size_t left_at(const KeyScript& keys) {
  std::size_t read_by_last_wait = 0;
  replay_keys(keys, {nullptr, [&](const Game& /*game*/, std::size_t read, bool /*own*/) {
                       read_by_last_wait = read;
                     }});
  return read_by_last_wait;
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
  const LoadedHistory history = load_history(run);
  const std::string run_name = SaveFolder::run_name(run);
  if (history.cut_off) notes.push_back({RunNote::Kind::cut_off, run, {}});
  std::vector<SavedGame> games;
  const std::size_t replayed = history.continued ? history.continued->key_bytes : 0;
  for (const GameInRun& game : games_in(history.keys)) {
    if (game.key_bytes < replayed) continue;
    const auto next_start = static_cast<std::size_t>(game.number);
    const std::time_t ended =
        next_start < history.game_starts.size() ? history.game_starts[next_start] : modified(run);
    games.push_back({game_name(run_name, game.number), run, game, ended});
  }
  return games;
}

}  // namespace

FolderGames saved_games(const SaveFolder& folder) {
  FolderGames found;
  for (const std::filesystem::path& run : folder.runs()) {
    try {
      std::vector<SavedGame> of_run = games_of_run(run, found.notes);
      found.games.insert(found.games.end(), of_run.rbegin(), of_run.rend());
    } catch (const KeyScriptError& error) {
      found.notes.push_back({RunNote::Kind::unreadable, run, error.what()});
    }
  }
  std::stable_sort(
      found.games.begin(), found.games.end(),
      [](const SavedGame& a, const SavedGame& b) { return a.last_played > b.last_played; });
  return found;
}

FoundGame last_game_of_script(const std::filesystem::path& script) {
  KeyScript keys = load_key_script(script.string());
  const std::vector<GameInRun> games = games_in(keys);
  FoundGame found;
  found.saved.run = script;
  found.saved.name = script.filename().string();
  found.saved.last_played = modified(script);
  if (!games.empty()) found.saved.game = games.back();
  found.saved.game.key_bytes = left_at(keys);
  keys.resize(std::min(keys.size(), found.saved.game.key_bytes));
  found.keys = std::move(keys);
  return found;
}

FoundGame with_its_keys(const SavedGame& saved) {
  LoadedHistory history = load_history(saved.run);
  history.keys.resize(std::min(history.keys.size(), saved.game.key_bytes));
  return {saved, std::move(history.keys), std::move(history.join_code), std::move(history.seats),
          std::move(history.typed)};
}

}  // namespace td
