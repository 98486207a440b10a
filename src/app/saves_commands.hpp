// SPDX-License-Identifier: GPL-3.0-or-later
// The saved games as the command line speaks of them: the lines of --saves,
// the game that --continue and --report name, and the notes on runs that are
// not listed whole.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "saves/game_chart.hpp"
#include "saves/save_folder.hpp"
#include "saves/saved_games.hpp"

namespace td {

// How far a game got, as --saves and the chart both say it: the rounds it
// has played to the end (the market session and the newspaper seen), as the
// game itself counts them.
std::string rounds_played_text(int rounds);

// The chart of a saved game, titled with its players and the date it was
// last played, and with its name and the rounds played.
GameChart titled_chart(const FoundGame& found);

// The lines of --saves, one a game: its name, when it was last played, the
// rounds played (and in how many sittings, when more than one), and every
// player's total worth. The last time written is kept, as the games listed
// one after another were often last played at the same time.
class SavesListing {
 public:
  std::string line(const SavedGame& saved);

 private:
  std::optional<std::time_t> time_;
  std::string time_text_;
};

// The line that tells of a run not listed whole.
std::string note_line(const RunNote& note);
std::vector<std::string> note_lines(const std::vector<RunNote>& notes);

// Throws a UserError (status 1) when something other than a folder is
// where the save folder is, which then cannot hold any game.
void refuse_unusable(const SaveFolder& folder);

// The game that --continue or --report names: the newest saved game (target
// empty), a game as --saves names it, or the last game of a key-script
// file. Throws UsageError when there is no such game. notes: the runs of the
// folder that were not read whole on the way. A game found only to be
// played on needs no figures: a key-script file's is then found by where it
// was left alone.
struct ChosenGame {
  FoundGame found;
  std::vector<RunNote> notes;
};
enum class GameWanted { with_figures, to_play_on };
ChosenGame find_game(const std::optional<SaveFolder>& folder, const std::string& target,
                     GameWanted wanted = GameWanted::with_figures);

}  // namespace td
