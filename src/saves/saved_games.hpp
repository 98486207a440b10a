// SPDX-License-Identifier: GPL-3.0-or-later
// The games of a run: a run's history is replayed headless to find where
// each game begins and was left, how far it got and what everyone is worth.
// A game is a new game's keys up to the key before the next restart, or up
// to the run's end; a leaving key (Ctrl-X, a closed window) is never part of
// it, so that continuing a game plays on at the very key wait it was left at.
#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/money.hpp"
#include "game/game.hpp"
#include "platform/key_script.hpp"
#include "saves/run_history.hpp"
#include "saves/save_folder.hpp"

namespace td {

// Replays key bytes on the headless runner, telling when each game starts
// and, at every key wait, how many key bytes the game has read by then and
// whether the game's state is already this game's: until the set-up starts,
// the state is still the last game's (after a winner its players stay
// counted and its rounds stay played).
struct ReplayWatch {
  std::function<void(int game_number)> game_started;
  std::function<void(const Game& game, std::size_t key_bytes_read, bool own_state)> key_wait;
  // Whether key_wait looks at the game's pages: when it does not, the
  // replay composes none of them.
  bool looks_at_pages = true;
};
void replay_keys(const KeyScript& keys, const ReplayWatch& watch);

struct PlayerWorth {
  std::string name;
  MoneyAmount total;
  friend bool operator==(const PlayerWorth&, const PlayerWorth&) = default;
};

struct GameInRun {
  int number = 0;              // from 1
  std::size_t first_byte = 0;  // where the game's keys begin
  std::size_t key_bytes = 0;   // the bytes to replay to reach where it was left
  int rounds = 0;              // rounds completed
  std::vector<PlayerWorth> players;
  friend bool operator==(const GameInRun&, const GameInRun&) = default;
};

// The games of a run that got as far as counting their players.
std::vector<GameInRun> games_in(const KeyScript& keys);

// Where a run was left: the key bytes read by its last key wait (a leaving
// key is never among them). Only the keys up to the last Esc are replayed.
std::size_t left_at(const KeyScript& keys);

// A saved game: a game of a run in the save folder, or the last game of a
// key-script file.
struct SavedGame {
  std::string name;  // the run's name, a dash and the game's number
  // The run's file, one for all the games listed from it: a run may hold
  // a million games, and a path is costly to copy.
  std::shared_ptr<const std::filesystem::path> run_file;
  const std::filesystem::path& run() const { return *run_file; }
  GameInRun game;
  std::time_t last_played = 0;
  // The game this one plays on from, when its run continued one.
  std::optional<std::string> continues;
  // How many runs the game was played in, this one and those it continues.
  int sittings = 1;
};

// A run of the folder that is not listed whole: its last line was written in
// part (and is left out), or it could not be read at all (and is left out).
struct RunNote {
  enum class Kind { cut_off, unreadable };
  Kind kind;
  std::filesystem::path run;
  std::string error;  // unreadable: the key script's error line
};

// Every saved game of the folder, newest first. A run that continues an
// older game lists only what was played after its replay, and a game is
// listed once, at its newest state: what it continued is put aside.
struct FolderGames {
  std::vector<SavedGame> games;
  std::vector<SavedGame> continued_since;  // each played on in a later run
  std::vector<RunNote> notes;              // in the order the runs were read
};
FolderGames saved_games(const SaveFolder& folder);
// The games of the one run that a game's name names ("RUN-N"), read from
// that run alone; nothing when the name names no run of the folder.
std::optional<FolderGames> games_of_named_run(const SaveFolder& folder, const std::string& game);

// A game to continue or to chart, with the keys that bring it to where it
// was left.
struct FoundGame {
  SavedGame saved;
  KeyScript keys;
  std::optional<std::string> join_code;  // the run's, when it was hosted
  std::vector<HostedSeat> seats;         // and its seats
  std::vector<TypedAtSeat> typed;
};
// The last game of a key-script file, where the script ends; throws
// KeyScriptError when it is not one.
FoundGame last_game_of_script(const std::filesystem::path& script);
// The same game to play on from: its keys up to where it was left, found
// without its figures (rounds and players stay unset), so that the script
// is replayed once, as the game plays on.
FoundGame script_to_continue(const std::filesystem::path& script);
// A game of the folder, with its run's keys up to where it was left.
FoundGame with_its_keys(const SavedGame& saved);

}  // namespace td
