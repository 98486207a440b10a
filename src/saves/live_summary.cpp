// SPDX-License-Identifier: GPL-3.0-or-later
#include "saves/live_summary.hpp"

#include <cerrno>

#include "platform/key_script.hpp"
#include "saves/run_summary.hpp"

namespace td {

// A token stands for one key: one byte, or two for an extended key.
// A token that does not read back (none the recorder makes) leaves the
// summary unknown: the run is then replayed when it is first listed.
void LiveSummary::record(std::string_view token) {
  try {
    key_bytes_ += parse_key_script(token, "the run's history").size();
  } catch (const KeyScriptError&) {
    known_ = false;
  }
}

void LiveSummary::video_mode_set(std::uint8_t mode) {
  if (mode != video_mode::graphics) return;
  own_state_ = false;
  tally_.game_started(++games_);
}

// As a replay watches the game: the state is the new game's from the first
// key wait with no players counted.
void LiveSummary::wait_started(unsigned long /*n*/, const VideoPage& /*displayed*/) {
  if (!game_) return;
  if (game_->state().player_count == 0) own_state_ = true;
  tally_.key_wait(*game_, key_bytes_, own_state_);
}

std::optional<WholeFileFailure> LiveSummary::write_beside(const HistoryWriter& history,
                                                          const WholeFileWatch& watch) {
  if (!known_) return WholeFileFailure{WholeFileFailure::Kind::system, EINVAL};
  const std::optional<RunFileStamp> stamp = stamp_of(history.path());
  if (!stamp) return WholeFileFailure{WholeFileFailure::Kind::system, errno};
  RunSummary summary =
      summary_of_games(tally_.take_games(), history.game_starts(), stamp->modified_seconds);
  summary.size = stamp->size;
  summary.modified = stamp->modified;
  summary.continued = history.continued();
  return write_summary(history.path(), summary, watch);
}

}  // namespace td
