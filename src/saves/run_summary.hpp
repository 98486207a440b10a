// SPDX-License-Identifier: GPL-3.0-or-later
// A run's summary: what listing and finding its games needs (each game's
// rounds, players and worth, where it begins and was left), kept in a small
// file beside the run so that the run is replayed only when the summary is
// missing, corrupt or stale. It holds the run's size and time as it was
// summarised, and counts only while both are still the run's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/whole_file.hpp"
#include "saves/run_history.hpp"
#include "saves/saved_games.hpp"

namespace td {

struct SummarisedGame {
  GameInRun game;
  std::time_t last_played = 0;
  friend bool operator==(const SummarisedGame&, const SummarisedGame&) = default;
};

struct RunSummary {
  std::uintmax_t size = 0;    // the run's file as summarised: its size
  std::int64_t modified = 0;  // and its time of modification, in nanoseconds
  bool cut_off = false;       // its last line was written in part
  std::optional<HistoryWriter::Continued> continued;
  std::vector<SummarisedGame> games;
  friend bool operator==(const RunSummary&, const RunSummary&) = default;
};

std::string summary_text(const RunSummary& summary);
// Nothing when the text is not a whole summary.
std::optional<RunSummary> parse_summary(std::string_view text);

// The summary of the games found in a run, without the run's size and
// time: each game was last played when the next began (game_starts: when
// each game of the run began), the last when the run was last written.
RunSummary summary_of_games(std::vector<GameInRun> games,
                            const std::vector<std::time_t>& game_starts, std::time_t last_written);

// Writes a summary beside its run, whole or not at all; summary: with the
// run's size and time as they are now. watch: told each step of the write.
std::optional<WholeFileFailure> write_summary(const std::filesystem::path& run,
                                              const RunSummary& summary,
                                              const WholeFileWatch& watch = {});

// The run file's size and time of modification (in nanoseconds, and in
// seconds) as they are now; nothing when it cannot be seen.
struct RunFileStamp {
  std::uintmax_t size = 0;
  std::int64_t modified = 0;
  std::time_t modified_seconds = 0;
};
std::optional<RunFileStamp> stamp_of(const std::filesystem::path& run);

// The run's summary: the one beside it while it is the run's, else made by
// replaying the run (and written beside it for the next time). Throws
// KeyScriptError when the run cannot be read.
RunSummary summary_of(const std::filesystem::path& run);

}  // namespace td
