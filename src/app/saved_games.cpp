/*
 * Finds the games held in recorded key scripts by playing the keys again on the headless frontend
 * and looking at the game at its key waits. replay_keys runs one script and reports game starts
 * and key waits to callbacks; games_in and left_at use it to learn the figures of the games and
 * how many key bytes had been read when they were left. saved_games gathers the games of the
 * folder's runs, latest first, and find_game picks one and cuts its keys at that count, so that a
 * replay stops where the game was left.
 */
#include "app/saved_games.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "app/command_line.hpp"
#include "app/run_history.hpp"
#include "platform/headless/headless_frontend.hpp"
#include "platform/message_text.hpp"
#include "platform/scripted_keys.hpp"
#include "trading/money.hpp"

namespace td {
namespace {

// Counts the key bytes that the game reads through it.
class CountedKeys : public PlatformLayer {
 public:
  using PlatformLayer::PlatformLayer;
  std::uint8_t read_key_byte() override {
    // Counted before the inner call, so a read that ends in an exception counts too.
    ++read_;
    return inner_.read_key_byte();
  }
  std::size_t read() const { return read_; }

 private:
  std::size_t read_ = 0;
};

// Turns the game's events into calls of the watch. The game takes its events when it is made, so
// it can only be attached afterwards, and that must happen before the first wait, which uses
// game_. The watch and the keys are held by reference and must outlive this object.
class WatchEvents : public GameEvents {
 public:
  WatchEvents(const ReplayWatch& watch, const CountedKeys& keys) : watch_(watch), keys_(keys) {}
  void attach(const Game& game) { game_ = &game; }
  void video_mode_set(std::uint8_t mode) override {
    // Going into graphics mode marks the start of a game. Games are numbered from 1.
    if (mode != video_mode::graphics) return;
    own_state_ = false;
    if (watch_.game_started) watch_.game_started(++games_);
  }
  void wait_started(unsigned long /*n*/, const VideoPage& /*displayed*/) override {
    // After a new start the state may still hold the previous game's players. A wait with no
    // players shows that it has been cleared, and from then on it counts as this game's own.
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
  // With nothing but spaces, find_last_not_of gives npos, which plus 1 is 0, and the name becomes
  // empty.
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

std::vector<PlayerWorth> worth_of(const GameState& state) {
  // compute_totals writes into the state it is given, so it works on a copy and the running game
  // stays untouched.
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
  // Key reads pass from the game through counted to scripted. Each object refers to ones declared
  // before it, so the order of declaration also keeps them alive long enough.
  ScriptedKeys scripted(*headless, keys);
  CountedKeys counted(scripted);
  WatchEvents events(watch, counted);
  auto game = std::make_unique<Game>(counted, &events);
  events.attach(*game);
  // Leaving the game and running out of keys are the two expected ends of a replay. Other
  // exceptions go on to the caller.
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
  // Keeps the current game only if its last wait showed its own state with players in it; one left
  // before that is dropped.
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
    // With waits after 6, 7 and 9 bytes, first_byte stays 6 while key_bytes ends as 9.
    if (!waited) current.first_byte = read;
    waited = true;
    current.key_bytes = read;
    const GameState& state = game.state();
    // Worked out afresh at each wait, so the figures kept are those of the latest wait that
    // counted.
    counted = own_state && state.player_count > 0;
    if (counted) {
      current.rounds = game.round_number();
      current.players = worth_of(state);
    }
  };
  replay_keys(keys, {start, wait});
  // No further start follows the last game, so it is closed here.
  close();
  return games;
}

std::size_t left_at(const KeyScript& keys) {
  std::size_t read_by_last_wait = 0;
  // Every wait counts here, whether or not a game has players. Bytes read after the last wait are
  // left out, and a script that reaches no wait gives 0.
  replay_keys(keys, {nullptr, [&](const Game& /*game*/, std::size_t read, bool /*own*/) {
                       read_by_last_wait = read;
                     }});
  return read_by_last_wait;
}

namespace {

std::time_t modified(const std::filesystem::path& path) {
  struct stat status {};
  // A file that cannot be looked at gets time 0 and so sorts among the oldest.
  return ::stat(path.c_str(), &status) == 0 ? status.st_mtime : 0;
}

// A game's name: its run's, a dash and the game's number in the run.
std::string game_name(const std::string& run, int number) {
  return run + "-" + std::to_string(number);
}

std::vector<SavedGame> games_of_run(const std::filesystem::path& run,
                                    std::vector<std::string>& notes) {
  const LoadedHistory history = load_history(run);
  const std::string run_name = SaveFolder::run_name(run);
  if (history.cut_off) {
    notes.push_back(run.string() +
                    ": the last line was written in part when the run ended; it is left out");
  }
  std::vector<SavedGame> games;
  const std::size_t replayed = history.continued ? history.continued->key_bytes : 0;
  for (const GameInRun& game : games_in(history.keys)) {
    // A continued run begins with the keys of the run it goes on from. With 120 such bytes, a game
    // left at 80 belongs to the earlier run and is skipped, while one left at 120 or later is
    // listed.
    if (game.key_bytes < replayed) continue;
    // Games are numbered from 1 but game_starts is indexed from 0, so a game's number is the index
    // of the next game's start, taken as the time this one ended. The last game takes the file's
    // modification time.
    const auto next_start = static_cast<std::size_t>(game.number);
    const std::time_t ended =
        next_start < history.game_starts.size() ? history.game_starts[next_start] : modified(run);
    games.push_back({game_name(run_name, game.number), run, game, ended});
  }
  return games;
}

// An amount as people write it: "$12,345.67".
std::string dollars_text(const MoneyAmount& amount) {
  const std::uint64_t cents = amount_in_cents(amount);
  std::string whole = std::to_string(cents / 100);
  // Goes from right to left, so a comma put in does not shift the places still to come: 1234567
  // gets one at 4 and then at 1.
  for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3) {
    whole.insert(static_cast<std::size_t>(at), ",");
  }
  char rest[8];
  std::snprintf(rest, sizeof rest, ".%02u", static_cast<unsigned>(cents % 100));
  return "$" + whole + rest;
}

}  // namespace

std::vector<SavedGame> saved_games(const SaveFolder& folder, std::vector<std::string>& notes) {
  std::vector<SavedGame> games;
  for (const std::filesystem::path& run : folder.runs()) {
    try {
      std::vector<SavedGame> of_run = games_of_run(run, notes);
      games.insert(games.end(), of_run.rbegin(), of_run.rend());
    } catch (const KeyScriptError& error) {
      notes.push_back(std::string(error.what()) + " (this run is left out)");
    }
  }
  // The games of a run were added in reverse, and a stable sort keeps that order for equal times,
  // so the later game stays first.
  std::stable_sort(games.begin(), games.end(), [](const SavedGame& a, const SavedGame& b) {
    return a.last_played > b.last_played;
  });
  return games;
}

std::string saves_listing(const std::vector<SavedGame>& games) {
  std::string text;
  for (const SavedGame& saved : games) {
    text += saved.name + "  " + history_time(saved.last_played).substr(0, 16) + "  round " +
            std::to_string(saved.game.rounds + 1) + " ";
    const char* separator = " ";
    for (const PlayerWorth& player : saved.game.players) {
      text += separator + player.name + " " + dollars_text(player.total);
      separator = ", ";
    }
    text += '\n';
  }
  return text;
}

FoundGame find_game(const std::optional<SaveFolder>& folder, const std::string& target,
                    std::vector<std::string>& notes) {
  std::error_code error;
  // A file that exists under this name is taken before a saved game called the same.
  if (!target.empty() && std::filesystem::exists(target, error)) {
    // A key-script file: its last game, where the script ends.
    KeyScript keys = load_key_script(target);
    const std::vector<GameInRun> games = games_in(keys);
    FoundGame found;
    found.saved.run = target;
    found.saved.name = std::filesystem::path(target).filename().string();
    found.saved.last_played = modified(target);
    if (!games.empty()) found.saved.game = games.back();
    // Replaces the count of the last listed game, since the script may go on into a later game
    // that was dropped for having no players.
    found.saved.game.key_bytes = left_at(keys);
    keys.resize(std::min(keys.size(), found.saved.game.key_bytes));
    found.keys = std::move(keys);
    return found;
  }
  if (!folder) {
    throw UsageError("there is no save folder: neither XDG_STATE_HOME nor HOME is set");
  }
  const std::vector<SavedGame> games = saved_games(*folder, notes);
  // The list runs from the latest game down, so its beginning is the one to continue. An empty
  // list gives end(), which is refused below.
  const auto chosen =
      target.empty() ? games.begin()
                     : std::find_if(games.begin(), games.end(),
                                    [&](const SavedGame& saved) { return saved.name == target; });
  if (chosen == games.end()) {
    if (target.empty()) throw UsageError("there is no saved game to continue yet");
    throw UsageError("there is no saved game called " + quoted_token(target) +
                     " (--saves lists them)");
  }
  // A SavedGame holds the run's path but not its keys, so they are loaded again. Cutting them
  // leaves out the keys of later games in the run, and min keeps resize from lengthening the
  // script.
  KeyScript keys = load_history(chosen->run).keys;
  keys.resize(std::min(keys.size(), chosen->game.key_bytes));
  return {*chosen, std::move(keys)};
}

}  // namespace td
