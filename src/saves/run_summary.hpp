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

// The run's summary: the one beside it while it is the run's, else made by
// replaying the run (and written beside it for the next time). Throws
// KeyScriptError when the run cannot be read.
RunSummary summary_of(const std::filesystem::path& run);

}  // namespace td
