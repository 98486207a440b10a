// SPDX-License-Identifier: GPL-3.0-or-later
// The pieces of watching a game back: where its run's keys are split, the
// watcher's line and title, and the run that taking over begins with what
// was held while the game was watched.
#include "app/watched_game.hpp"

#include <gtest/gtest.h>

#include "support/run_game.hpp"

namespace td {
namespace {

// The split must lose no key: what comes before the game and what is watched together make up the
// whole run again, for an offset at the start, inside, at the end or past it.
TEST(WatchedGame, IsWatchedFromWhereItBeginsInItsRun) {
  const KeyScript keys = parse_key_script("a b c d e", "run");
  const struct {
    // Counted in bytes, one for each of these plain letters: 2 puts a and b before the game, and
    // 9, past the five there are, gives the same split as 5.
    std::size_t first_byte;
    const char* before;
    const char* watched;
  } cases[] = {
      {0, "", "a b c d e"}, {2, "a b", "c d e"}, {5, "a b c d e", ""}, {9, "a b c d e", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first_byte);
    FoundGame found;
    found.keys = keys;
    found.saved.game.first_byte = c.first_byte;
    const WatchedGameKeys split = split_where_the_game_begins(found);
    EXPECT_EQ(split.before, parse_key_script(c.before, "before"));
    EXPECT_EQ(split.watched, parse_key_script(c.watched, "watched"));
  }
}

TEST(WatchedGame, TheWatchersLineFitsUnderTheGameAndSaysWhatTakingOverDid) {
  // The loop has no condition because its exit stands at the bottom, so the fastest speed is
  // checked too before the loop ends.
  for (int speed = watch_speed::slowest;; speed = watch_speed::faster(speed)) {
    for (const bool paused : {false, true}) {
      for (const bool at_end : {false, true}) {
        for (const bool taken_over : {false, true}) {
          const WatchView view{speed, paused, at_end, taken_over};
          for (const bool saved : {false, true}) {
            const std::string line = watch_status_line(view, saved);
            SCOPED_TRACE(line);
            EXPECT_LE(line.size(), 80u) << "the terminal's row under the game";
            // A saved flag on its own must not show: the word appears only once the game has been
            // taken over.
            EXPECT_EQ(line.find("saved") != std::string::npos, taken_over && saved);
            EXPECT_EQ(line.find("T: ") != std::string::npos, !taken_over);
          }
          EXPECT_EQ(watch_title(view).find("watch") != std::string::npos, !taken_over);
        }
      }
    }
    if (speed == watch_speed::fastest) break;
  }
}

TEST(WatchedGame, TakingOverBeginsARunWithWhatWasPlayedThenGoesOnWithIt) {
  testing::TempDir dir;
  // Keys and mode changes are recorded here before any writer exists; branch_into later hands them
  // to one, and what follows reaches the same file.
  BranchedHistory branched;
  branched.video_mode_set(video_mode::graphics);
  branched.record("3:a");
  branched.video_mode_set(video_mode::text);
  branched.video_mode_set(video_mode::graphics);
  branched.record("0:Right");
  const auto path = dir.path() / "run.keys";
  {
    // The writer lives only in this block, so it is gone before load_history reads the file.
    HistoryWriter history(path, 0, HistoryWriter::Continued{"watched-1", 3});
    branched.branch_into(history);
    branched.record("7:b");
    branched.video_mode_set(video_mode::graphics);
    branched.record("1:c");
    // Two keys from before the branch and two after it.
    EXPECT_EQ(history.keys(), 4u);
    // Each switch to graphics counts as a game, two before the branch and one after; the switch to
    // text adds none.
    EXPECT_EQ(history.games(), 3);
  }
  const LoadedHistory loaded = load_history(path);
  EXPECT_EQ(loaded.keys, parse_key_script("3:a 0:Right 7:b 1:c", "expected"));
  EXPECT_EQ(loaded.game_starts.size(), 3u);
  ASSERT_TRUE(loaded.continued);
  EXPECT_EQ(loaded.continued->game, "watched-1");
  // This is the 3 given to the writer, not the new run's own count of four keys.
  EXPECT_EQ(loaded.continued->key_bytes, 3u);
}

}  // namespace
}  // namespace td
