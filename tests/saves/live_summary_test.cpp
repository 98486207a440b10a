// SPDX-License-Identifier: GPL-3.0-or-later
// A run's summary kept as the run is played: written beside the run once it
// is done, it is the summary that a replay of the run finds, it is trusted
// as it is, and a write of it killed at any step loses nothing.
#include "saves/live_summary.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "game/run_game.hpp"
#include "platform/headless/headless_frontend.hpp"
#include "platform/platform_stack.hpp"
#include "saves/run_summary.hpp"
#include "saves/save_folder.hpp"
#include "saves/saved_games.hpp"
#include "support/run_game.hpp"

namespace td::testing {
namespace {

constexpr std::time_t started = 1'700'000'000;

// Ann against the computer for two rounds, an Esc, then Bo and Cy, as in
// the saved games' tests.
const std::string two_games =
    "k k 1 \"Ann\" Enter y  k k b 3 \"100\" Enter 10:h k k  k k s 3 \"100\" Enter 2:h k k  Esc"
    "  k k 2 \"Bo\" Enter \"Cy\" Enter n k";

// The game's events as the program's log hands them on: the history notes
// each game's start, the summary sees every start and every key wait.
class RunEvents : public GameEvents {
 public:
  RunEvents(HistoryWriter& history, LiveSummary& summary) : history_(history), summary_(summary) {}
  void video_mode_set(std::uint8_t mode) override {
    history_.video_mode_set(mode);
    summary_.video_mode_set(mode);
  }
  void wait_started(unsigned long n, const VideoPage& displayed) override {
    summary_.wait_started(n, displayed);
  }
  bool looks_at_pages() const override { return false; }

 private:
  HistoryWriter& history_;
  LiveSummary& summary_;
};

// Plays the keys as the program plays a saved run: every key read goes
// through the recorder into the history and the summary, a continued
// game's quietly, and once the run is done its summary is written beside
// it (watch: told each step of that write).
std::optional<WholeFileFailure> play_saved_run(
    const std::filesystem::path& run, const std::string& keys,
    const std::optional<HistoryWriter::Continued>& continued = std::nullopt,
    const WholeFileWatch& watch = {}) {
  HistoryWriter history(run, started, continued);
  LiveSummary summary;
  RunEvents events(history, summary);
  const std::unique_ptr<Platform> frontend = make_headless_frontend();
  PlatformStackPlan plan;
  plan.replayed_keys = parse_key_script(keys, "test");
  plan.quiet_replay = continued.has_value();
  plan.sinks = {&history, &summary};
  PlatformStack stack(*frontend, std::move(plan));
  run_game(stack.top(), &events, [&summary](const Game& game) { summary.attach(game); });
  history.sync();
  return summary.write_beside(history, watch);
}

ino_t inode_of(const std::filesystem::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

class LiveSummaryTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(folder); }
  std::filesystem::path beside() const { return SaveFolder::summary_of(run); }
  // What a replay of the run finds, the summary beside it put aside.
  RunSummary replayed() const {
    const std::filesystem::path aside = dir.path() / "aside";
    std::error_code none;
    std::filesystem::rename(beside(), aside, none);
    RunSummary found = summary_of(run);
    if (!none) std::filesystem::rename(aside, beside());
    return found;
  }

  TempDir dir;
  std::filesystem::path folder = dir.path() / "saves";
  std::filesystem::path run = folder / "20231114-221320-1.keys";
};

struct Played {
  const char* name;
  std::string keys;
  std::optional<HistoryWriter::Continued> continued;
  std::size_t games;  // the games counted
};

const Played played[] = {
    {"two_games", two_games, std::nullopt, 2},
    {"left_by_ctrl_x", two_games + " 7:Ctrl-X", std::nullopt, 2},
    {"left_by_alt_o_whose_two_bytes_stay_out", two_games + " Alt-O", std::nullopt, 2},
    {"extended_keys_in_a_dialogue", "k k 1 \"Ann\" Up Enter y k k b Down 3 \"100\" Enter k k",
     std::nullopt, 1},
    {"no_players_counted_yet", "k k", std::nullopt, 0},
    {"left_before_the_players_were_counted", "k k Esc", std::nullopt, 0},
    {"restarted_before_a_game_was_counted", "k k 1 \"Ann\" Enter y Esc k k", std::nullopt, 1},
    {"a_continued_game_with_an_odd_name", two_games + " k k",
     HistoryWriter::Continued{"old\x01 \\run-2", 30}, 2},
};

class PlayedRun : public LiveSummaryTest, public ::testing::WithParamInterface<Played> {};

TEST_P(PlayedRun, ItsSummaryIsWhatAReplayFindsAndIsTrustedAsItIs) {
  const Played& p = GetParam();
  ASSERT_FALSE(play_saved_run(run, p.keys, p.continued));
  const auto written = parse_summary(read_file(beside()));
  ASSERT_TRUE(written);
  EXPECT_EQ(written->games.size(), p.games);
  EXPECT_EQ(*written, replayed());
  // Read as it is: not made again.
  const ino_t before = inode_of(beside());
  EXPECT_EQ(summary_of(run), *written);
  EXPECT_EQ(inode_of(beside()), before);
}

std::string played_name(const ::testing::TestParamInfo<Played>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Cases, PlayedRun, ::testing::ValuesIn(played), played_name);

// A run's summary write killed with SIGKILL at each of its steps, over no
// summary or a stale one left by an earlier run of the same name: the run
// is whole, it lists and continues as a replay of it would, and the next
// pruning leaves nothing of the write behind.
struct KilledAt {
  const char* name;
  WholeFileStep step;
  bool stale_before;
};

const KilledAt killed_at[] = {
    {"temporary_made", WholeFileStep::temporary_made, false},
    {"part_written", WholeFileStep::part_written, false},
    {"synced", WholeFileStep::synced, false},
    {"renamed", WholeFileStep::renamed, false},
    {"temporary_made_over_a_stale_summary", WholeFileStep::temporary_made, true},
    {"part_written_over_a_stale_summary", WholeFileStep::part_written, true},
    {"synced_over_a_stale_summary", WholeFileStep::synced, true},
    {"renamed_over_a_stale_summary", WholeFileStep::renamed, true},
};

class KilledSummaryWrite : public LiveSummaryTest,
                           public ::testing::WithParamInterface<KilledAt> {};

TEST_P(KilledSummaryWrite, LosesNothing) {
  const KilledAt& k = GetParam();
  // A summary of another run by this name: its size and time are not this run's.
  RunSummary stale;
  stale.size = 3;
  stale.games.push_back({GameInRun{1, 0, 2, 9, {{"Old", amount_from_cents(1)}}}, 5});
  if (k.stale_before) std::ofstream(beside()) << summary_text(stale);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    play_saved_run(run, two_games, std::nullopt, [&k](WholeFileStep at) {
      if (at == k.step) ::raise(SIGKILL);
    });
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "killed at the step";

  // The run holds every key.
  EXPECT_EQ(load_history(run).keys, parse_key_script(two_games, "test"));
  // Beside it: the new summary once renamed, else what was there before.
  const std::string there = read_file(beside());
  if (k.step == WholeFileStep::renamed) {
    EXPECT_EQ(parse_summary(there), summary_of(run));
  } else {
    EXPECT_EQ(there, k.stale_before ? summary_text(stale) : "");
  }
  // Listed as a replay finds it, and continued from where each game was left.
  const RunSummary found = summary_of(run);
  EXPECT_EQ(found, replayed());
  ASSERT_EQ(found.games.size(), 2u);
  const SaveFolder saves(folder);
  const FolderGames listed = saved_games(saves);
  ASSERT_EQ(listed.games.size(), 2u);
  EXPECT_TRUE(listed.notes.empty());
  const auto named = games_of_named_run(saves, "20231114-221320-1-1");
  ASSERT_TRUE(named && named->games.size() == 2u);
  const SavedGame& first = named->games.back();
  ASSERT_EQ(first.name, "20231114-221320-1-1");
  EXPECT_EQ(with_its_keys(first).keys,
            parse_key_script(two_games, "test").first(found.games[0].game.key_bytes));

  // The killed writer's temporary goes at the next pruning: the run and its
  // summary are all that stay.
  saves.keep_newest(SaveFolder::runs_kept);
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::filesystem::path>{beside(), run}));
}

std::string killed_name(const ::testing::TestParamInfo<KilledAt>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Steps, KilledSummaryWrite, ::testing::ValuesIn(killed_at), killed_name);

}  // namespace
}  // namespace td::testing
