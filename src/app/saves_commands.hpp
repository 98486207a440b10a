// The saved games as the command line speaks of them: the lines of --saves,
// the game that --continue and --report name, and the notes on runs that are
// not listed whole.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "saves/save_folder.hpp"
#include "saves/saved_games.hpp"

namespace td {

// One line a game, as --saves prints them: its name, when it was last
// played, the round it has reached, and every player's total worth.
std::string saves_listing(const std::vector<SavedGame>& games);

// The line that tells of a run not listed whole.
std::string note_line(const RunNote& note);
std::vector<std::string> note_lines(const std::vector<RunNote>& notes);

// The game that --continue or --report names: the newest saved game (target
// empty), a game as --saves names it, or the last game of a key-script
// file. Throws UsageError when there is no such game. notes: the runs of the
// folder that were not read whole on the way.
struct ChosenGame {
  FoundGame found;
  std::vector<RunNote> notes;
};
ChosenGame find_game(const std::optional<SaveFolder>& folder, const std::string& target);

}  // namespace td
