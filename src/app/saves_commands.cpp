// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/saves_commands.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "app/command_line.hpp"
#include "platform/message_text.hpp"
#include "saves/run_history.hpp"

namespace td {
namespace {

// An amount as people write it: "$12,345.67".
std::string dollars_text(const MoneyAmount& amount) {
  const std::uint64_t cents = amount_in_cents(amount);
  std::string whole = std::to_string(cents / 100);
  // Places are counted from the right end: 1234567 cents give 12345 dollars, and the one comma
  // goes in at 2.
  for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3) {
    whole.insert(static_cast<std::size_t>(at), ",");
  }
  const auto hundredths = static_cast<char>(cents % 100);
  // Both digits are always written, so 5 cents come out as ".05".
  return "$" + whole + '.' + static_cast<char>('0' + hundredths / 10) +
         static_cast<char>('0' + hundredths % 10);
}

// "21 December 2026", in any locale.
std::string date_text(std::time_t when) {
  static constexpr std::array<const char*, 12> months = {
      "January", "February", "March",     "April",   "May",      "June",
      "July",    "August",   "September", "October", "November", "December"};
  std::tm local{};
  localtime_r(&when, &local);
  // localtime_r counts months from 0, which fits the table, and years from 1900.
  return std::to_string(local.tm_mday) + " " + months[static_cast<std::size_t>(local.tm_mon)] +
         " " + std::to_string(local.tm_year + 1900);
}

// "Ann", "Ann and Bo", "Ann, Bo and Computer".
std::string names_text(const std::vector<PlayerWorth>& players) {
  std::string text;
  // No players give an empty text, a case titled_chart handles on its own.
  for (std::size_t i = 0; i < players.size(); ++i) {
    if (i > 0) text += i + 1 == players.size() ? " and " : ", ";
    text += players[i].name;
  }
  return text;
}

}  // namespace

std::string rounds_played_text(int rounds) {
  if (rounds == 0) return "no round played yet";
  return std::to_string(rounds) + (rounds == 1 ? " round played" : " rounds played");
}

GameChart titled_chart(const FoundGame& found) {
  const SavedGame& saved = found.saved;
  GameChart chart = chart_of(found.keys, saved.game);
  // The date is never broken across the title's lines.
  std::string date;
  for (const char c : date_text(saved.last_played)) date += c == ' ' ? "\u00A0" : std::string(1, c);
  // Without players the names would be empty and the title would begin with a comma, so the
  // program's name stands in for them.
  chart.title = saved.game.players.empty() ? "Tickertape Duel, " + date
                                           : names_text(saved.game.players) + ", " + date;
  chart.subtitle = "Tickertape Duel, game " + saved.name + ": " +
                   rounds_played_text(saved.game.rounds) + ", last played " +
                   history_time(saved.last_played).substr(0, 16);
  return chart;
}

std::string SavesListing::line(const SavedGame& saved) {
  // An empty time_ differs from any time, so the first call always writes the text, even for a
  // last_played of 0.
  if (time_ != saved.last_played) {
    time_ = saved.last_played;
    time_text_ = history_time(saved.last_played).substr(0, 16);
  }
  std::string line;
  line.reserve(128);
  line += saved.name;
  line += "  ";
  line += time_text_;
  line += "  ";
  line += rounds_played_text(saved.game.rounds);
  if (saved.sittings > 1) line += " in " + std::to_string(saved.sittings) + " sittings";
  line += ' ';
  // The line already ends in a space, so the first player stands two spaces after the rounds, and
  // the later ones follow a comma.
  const char* separator = " ";
  for (const PlayerWorth& player : saved.game.players) {
    line += separator;
    line += player.name;
    line += ' ';
    line += dollars_text(player.total);
    separator = ", ";
  }
  return line;
}

std::string note_line(const RunNote& note) {
  switch (note.kind) {
    case RunNote::Kind::cut_off:
      return note.run.string() +
             ": the last line was written in part when the run ended; it is left out";
    case RunNote::Kind::unreadable:
      return note.error + " (this run is left out)";
  }
  // Reached only by a kind that the switch does not name; a new kind needs its own case above.
  return note.error;
}

std::vector<std::string> note_lines(const std::vector<RunNote>& notes) {
  std::vector<std::string> lines;
  for (const RunNote& note : notes) lines.push_back(note_line(note));
  return lines;
}

// find_game calls this before it looks for games, so the user is told why the folder cannot be
// read rather than that a game is missing.
void refuse_unusable(const SaveFolder& folder) {
  if (const auto error = folder.unusable()) {
    throw UserError(folder.path().string() + ": cannot read the saved games: " + error->message(),
                    failure_status);
  }
}

// Looks in three places, from the cheapest to the dearest: a key-script file of that name, the run
// that the name points to, and then the whole folder. The first match is returned.
ChosenGame find_game(const std::optional<SaveFolder>& folder, const std::string& target,
                     GameWanted wanted) {
  std::error_code error;
  if (!target.empty() && std::filesystem::exists(target, error)) {
    // No run of the folder has been read on this path, so the notes are empty.
    if (wanted == GameWanted::to_play_on) return {script_to_continue(target), {}};
    return {last_game_of_script(target), {}};
  }
  // Checked only after the file, so a key script can be used without any save folder.
  if (!folder) {
    throw UsageError("there is no save folder: neither XDG_STATE_HOME nor HOME is set");
  }
  refuse_unusable(*folder);
  const auto named_here = [&target](const SavedGame& saved) { return saved.name == target; };
  // A game named is found in its own run, replaying no other.
  if (auto named = target.empty() ? std::nullopt : games_of_named_run(*folder, target)) {
    const auto chosen = std::find_if(named->games.begin(), named->games.end(), named_here);
    if (chosen != named->games.end()) return {with_its_keys(*chosen), std::move(named->notes)};
  }
  FolderGames listed = saved_games(*folder);
  if (target.empty()) {
    if (listed.games.empty()) throw UsageError("there is no saved game to continue yet");
    // Relies on saved_games putting the newest game first.
    return {with_its_keys(listed.games.front()), std::move(listed.notes)};
  }
  // A game played on since is still there to play on from where it was.
  for (const auto* games : {&listed.games, &listed.continued_since}) {
    const auto chosen = std::find_if(games->begin(), games->end(), named_here);
    if (chosen != games->end()) return {with_its_keys(*chosen), std::move(listed.notes)};
  }
  throw UsageError("there is no saved game called " + quoted_token(target) +
                   " (--saves lists them)");
}

}  // namespace td
