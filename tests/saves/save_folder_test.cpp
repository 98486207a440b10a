// SPDX-License-Identifier: GPL-3.0-or-later
// The save folder keeps what may still be needed: runs are ordered by the
// start each records, an open run is locked and never pruned, nor is a run
// spared or a file not named as a run; a run never starts empty, and a run
// whose file is gone says so.
#include "saves/save_folder.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "saves/run_history.hpp"
#include "saves/run_summary.hpp"
#include "saves/saved_games.hpp"
#include "support/run_game.hpp"

namespace td::testing {
namespace {

constexpr std::time_t base_time = 1'700'000'000;
const std::string one_game = "k k 1 \"A\" Enter y";
const std::string no_game_yet = "k k";

class Folder : public ::testing::Test {
 protected:
  // A run as a history writes it: its header records the start. It holds
  // a game (its players are counted), or only the first keys of one.
  std::filesystem::path run(const std::string& name, std::time_t started,
                            const std::string& keys = one_game) {
    std::filesystem::create_directories(folder.path());
    const auto path = folder.path() / (name + ".keys");
    std::ofstream(path) << "# Tickertape Duel run of " << history_time(started)
                        << " (a key script)\n"
                        << keys << '\n';
    return path;
  }
  std::vector<std::string> run_names() const {
    std::vector<std::string> names;
    for (const auto& path : folder.runs()) names.push_back(SaveFolder::run_name(path));
    return names;
  }

  TempDir dir;
  SaveFolder folder{dir.path() / "saves"};
};

TEST_F(Folder, RunsAreOrderedByTheStartTheyRecordThenByTheirProcess) {
  struct Case {
    const char* name;
    std::time_t started;
  };
  // Newest first as they must come out.
  const Case cases[] = {
      {"20000101-000000-5", base_time + 100},  // named long ago, started last
      {"20231114-221320-1000", base_time},     // the same second: 1000 came after 999
      {"20231114-221320-999", base_time},     {"20231114-221320-20", base_time},
      {"20991231-235959-1", base_time - 100},  // a clock that was ahead
  };
  for (const Case& made : cases) run(made.name, made.started);
  std::vector<std::string> expected;
  for (const Case& made : cases) expected.push_back(made.name);
  EXPECT_EQ(run_names(), expected);
}

TEST_F(Folder, OnlyRegularFilesNamedAsRunsAreRuns) {
  run("20231114-221320-1", base_time);
  run("20231114-221319-web3fa9c0", base_time - 1);  // a run copied over from the browser
  const auto elsewhere = dir.write("elsewhere.keys", "# the first line of another file\n");
  std::filesystem::create_symlink(elsewhere, folder.path() / "20231114-221321-1.keys");
  std::filesystem::create_directory(folder.path() / "20231114-221322-1.keys");
  for (const char* other : {"notes.keys", "20231114-221320-1.keys.bak", "2023111-221320-1.keys",
                            "20231114-221320-.keys", "20231114-221320-1x.keys", "x.txt",
                            "20231114-221320-web.keys", "20231114-221320-webxyz.keys"}) {
    std::ofstream(folder.path() / other) << "0:k\n";
  }
  EXPECT_EQ(run_names(),
            (std::vector<std::string>{"20231114-221320-1", "20231114-221319-web3fa9c0"}));
  folder.keep_newest(0);
  EXPECT_EQ(run_names(), std::vector<std::string>{});
  EXPECT_EQ(read_file(elsewhere), "# the first line of another file\n") << "a link is not followed";
  std::size_t left = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    (void)entry;
    ++left;
  }
  EXPECT_EQ(left, 10u) << "only the runs were pruned";
}

// Which runs pruning keeps of five (the oldest last), keeping three.
struct PruneCase {
  const char* name;
  std::vector<int> spared;  // indexes of the runs spared
  std::vector<int> open;    // indexes of the runs held open
  std::vector<int> kept;
  std::vector<int> no_game = {};  // indexes of runs left before the players were counted
};

class Pruning : public Folder, public ::testing::WithParamInterface<PruneCase> {};

TEST_P(Pruning, KeepsTheSparedTheOpenAndTheNewestOfTheRest) {
  std::vector<std::filesystem::path> made;
  for (int k = 0; k < 5; ++k) {
    const bool game = std::find(GetParam().no_game.begin(), GetParam().no_game.end(), k) ==
                      GetParam().no_game.end();
    made.push_back(run("20231114-22132" + std::to_string(5 - k) + "-1", base_time + 10 - k,
                       game ? one_game : no_game_yet));
  }
  std::vector<std::filesystem::path> spared;
  for (int k : GetParam().spared) spared.push_back(made[static_cast<std::size_t>(k)]);
  std::vector<std::unique_ptr<RunLock>> open;
  for (int k : GetParam().open) {
    open.push_back(std::make_unique<RunLock>(made[static_cast<std::size_t>(k)]));
    ASSERT_TRUE(open.back()->held());
  }
  folder.keep_newest(3, spared);
  std::vector<std::filesystem::path> expected;
  for (int k : GetParam().kept) expected.push_back(made[static_cast<std::size_t>(k)]);
  EXPECT_EQ(folder.runs(), expected);
}

std::string case_name(const ::testing::TestParamInfo<PruneCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(
    Cases, Pruning,
    ::testing::Values(PruneCase{"the_newest", {}, {}, {0, 1, 2}},
                      PruneCase{"the_oldest_spared", {4}, {}, {0, 1, 4}},
                      PruneCase{"two_spared", {0, 4}, {}, {0, 1, 4}},
                      PruneCase{"an_open_run", {}, {3}, {0, 1, 2, 3}},
                      PruneCase{"open_and_spared", {4}, {3}, {0, 1, 3, 4}},
                      PruneCase{"a_run_without_a_game", {}, {}, {0, 2, 3}, {1}},
                      PruneCase{"an_open_run_without_a_game", {}, {1}, {0, 1, 2, 3}, {1}}),
    case_name);

TEST_F(Folder, AGameBeingWrittenIsNeverPrunedAndItsFileStaysItsOwn) {
  const auto oldest = folder.path() / "19990101-000000-1.keys";
  std::filesystem::create_directories(folder.path());
  {
    HistoryWriter writer(oldest, base_time - 1000);
    writer.add_key("1:k");
    for (int k = 0; k < 5; ++k) run("20231114-22132" + std::to_string(k) + "-1", base_time + k);
    folder.keep_newest(2);
    EXPECT_TRUE(std::filesystem::exists(oldest));
    writer.add_key("2:k");
    EXPECT_TRUE(writer.holds_what_was_written());
  }
  EXPECT_EQ(folder.runs().size(), 3u);
  const LoadedHistory kept = load_history(oldest);
  EXPECT_EQ(kept.keys.size(), 2u);
}

TEST_F(Folder, ARunWhoseFileWasRemovedDoesNotHoldItsGame) {
  std::filesystem::create_directories(folder.path());
  const auto path = folder.path() / "20231114-221320-1.keys";
  HistoryWriter writer(path, base_time);
  writer.add_key("1:k");
  EXPECT_TRUE(writer.holds_what_was_written());
  std::filesystem::remove(path);
  EXPECT_FALSE(writer.holds_what_was_written());
  std::ofstream(path) << "another file by that name\n";
  EXPECT_FALSE(writer.holds_what_was_written());
}

TEST_F(Folder, PruningWaitsUntilTheRunHoldsItsKeysAndNeverAfterAFailure) {
  std::filesystem::create_directories(folder.path());
  const auto path = folder.path() / "20231114-221320-1.keys";
  int pruned = 0;
  {
    HistoryWriter writer(path, base_time);
    writer.when_held(3, [&] { ++pruned; });
    writer.add_key("1:k");
    writer.add_key("1:k");
    EXPECT_EQ(pruned, 0);
    writer.add_key("1:k");
    EXPECT_EQ(pruned, 1);
    writer.add_key("1:k");
    EXPECT_EQ(pruned, 1) << "once";
  }
  // A folder where nothing can be written: the run fails, nothing is pruned.
  HistoryWriter failed(dir.path() / "missing" / "20231114-221320-2.keys", base_time);
  failed.when_held(1, [&] { ++pruned; });
  failed.add_key("1:k");
  EXPECT_TRUE(failed.failure());
  EXPECT_EQ(pruned, 1);
}

// A file size limit of nothing stands for a disk full from the start.
TEST_F(Folder, ARunWhoseFirstLineCannotBeWrittenLeavesNoFile) {
  std::filesystem::create_directories(folder.path());
  const auto path = folder.path() / "20231114-221320-1.keys";
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit none = before;
  none.rlim_cur = 0;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
  std::optional<std::string> failure;
  int pruned = 0;
  {
    HistoryWriter writer(path, base_time);
    writer.when_held(1, [&] { ++pruned; });
    writer.add_key("1:k");
    failure = writer.failure();
  }
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::signal(SIGXFSZ, old_handler);
  ASSERT_TRUE(failure);
  EXPECT_EQ(*failure, std::strerror(EFBIG));
  EXPECT_FALSE(std::filesystem::exists(path)) << "no empty run";
  EXPECT_EQ(pruned, 0);
}

TEST_F(Folder, AFolderAlreadyThereKeepsItsModeAndANewOneIsTheUsersAlone) {
  struct Case {
    const char* name;
    bool through_link;
    std::filesystem::perms mode;
  };
  using std::filesystem::perms;
  for (const Case& place :
       {Case{"read_only", false, perms::owner_read | perms::owner_exec},
        Case{"shared", false, perms::owner_all | perms::group_read},
        Case{"linked_read_only", true, perms::owner_read | perms::owner_exec}}) {
    SCOPED_TRACE(place.name);
    const auto real = dir.path() / place.name;
    std::filesystem::create_directory(real);
    std::filesystem::permissions(real, place.mode);
    std::filesystem::path named = real;
    if (place.through_link) {
      named = dir.path() / (std::string(place.name) + "-link");
      std::filesystem::create_directory_symlink(real, named);
    }
    SaveFolder(named).new_run(base_time);
    EXPECT_EQ(std::filesystem::status(real).permissions() & perms::all, place.mode);
    std::filesystem::permissions(real, perms::owner_all);
  }
  const SaveFolder fresh(dir.path() / "new" / "saves");
  fresh.new_run(base_time);
  EXPECT_EQ(std::filesystem::status(fresh.path()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
}

// Pruning killed with SIGKILL at a step of removing a run: every run it was
// to keep is there and whole, the folder lists and continues what is left
// as a replay of each run would, and the next pruning ends the work without
// leaving a summary whose run is gone.
// The letter that tells the player of the k-th run (from 0) apart: A, B, ...
std::string player_letter(std::ptrdiff_t k) { return std::string(1, static_cast<char>('A' + k)); }

struct PruneKill {
  const char* name;
  SaveFolder::PruneStep step;
  int nth;  // the nth time that step is reached, from 1
};

const PruneKill prune_kills[] = {
    {"first_summary_removed", SaveFolder::PruneStep::summary_removed, 1},
    {"first_run_removed", SaveFolder::PruneStep::run_removed, 1},
    {"third_summary_removed", SaveFolder::PruneStep::summary_removed, 3},
    {"last_run_removed", SaveFolder::PruneStep::run_removed, 6},
};

class PruningKilled : public Folder, public ::testing::WithParamInterface<PruneKill> {};

TEST_P(PruningKilled, LosesNoRunThatStaysAndLeavesNoSummaryWithoutItsRun) {
  const PruneKill& kill = GetParam();
  // Ten runs, newest first, each a game of its own player; every other
  // one summarised already.
  std::vector<std::filesystem::path> made;
  for (int k = 0; k < 10; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "20231114-%06d-1", 10 - k);
    made.push_back(run(name, base_time - k, "k k 1 \"P" + player_letter(k) + "\" Enter y"));
    if (k % 2 == 0) summary_of(made.back());
  }
  // Kept: the two newest, the spared oldest and an open one; the six
  // others go.
  const std::filesystem::path spared = made[9];
  const std::filesystem::path open = made[6];
  const RunLock open_lock(open);
  ASSERT_TRUE(open_lock.held());
  const std::vector<std::filesystem::path> kept{made[0], made[1], open, spared};
  constexpr std::size_t keep = 3;

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int reached = 0;
    folder.keep_newest(keep, {spared},
                       [&kill, &reached](SaveFolder::PruneStep step, const std::filesystem::path&) {
                         if (step == kill.step && ++reached == kill.nth) ::raise(SIGKILL);
                       });
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "killed at the step";

  // Every run to keep is there and whole; each run left lists its own
  // player's game, as its replay finds it.
  const std::vector<std::filesystem::path> left = folder.runs();
  for (const auto& path : kept) {
    EXPECT_NE(std::find(left.begin(), left.end(), path), left.end()) << path;
  }
  for (const auto& path : left) {
    const auto at = std::find(made.begin(), made.end(), path) - made.begin();
    const std::string keys = "k k 1 \"P" + player_letter(at) + "\" Enter y";
    EXPECT_EQ(load_history(path).keys, parse_key_script(keys, "test")) << path;
    const RunSummary summary = summary_of(path);
    ASSERT_EQ(summary.games.size(), 1u) << path;
    EXPECT_EQ(summary.games[0].game.players[0].name, "P" + player_letter(at)) << path;
  }
  EXPECT_EQ(saved_games(folder).games.size(), left.size());
  // The spared run's game continues from where it was left.
  const std::string spared_game = SaveFolder::run_name(spared) + "-1";
  const auto named = games_of_named_run(folder, spared_game);
  ASSERT_TRUE(named && named->games.size() == 1u);
  EXPECT_EQ(with_its_keys(named->games[0]).keys, parse_key_script("k k 1 \"PJ\" Enter y", "test"));

  // Pruning again ends the work: the runs kept and their summaries alone.
  folder.keep_newest(keep, {spared});
  std::vector<std::filesystem::path> runs_left = folder.runs();
  std::vector<std::filesystem::path> expected = kept;
  std::sort(runs_left.begin(), runs_left.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(runs_left, expected);
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    const std::string name = entry.path().filename().string();
    if (SaveFolder::is_run_file_name(name)) continue;
    const auto of = std::find_if(expected.begin(), expected.end(), [&](const auto& path) {
      return SaveFolder::summary_of(path) == entry.path();
    });
    EXPECT_NE(of, expected.end()) << name << " is no summary of a run left";
  }
}

std::string prune_kill_name(const ::testing::TestParamInfo<PruneKill>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Steps, PruningKilled, ::testing::ValuesIn(prune_kills), prune_kill_name);

TEST_F(Folder, ASummaryTemporaryLeftByAKilledProgramGoesAtPruning) {
  run("20231114-221320-1", base_time);
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const auto left = [&](pid_t process) {
    return "." + std::string("20231114-221320-1.keys.summary.") + std::to_string(process) +
           "-0.tmp";
  };
  struct Case {
    std::string name;
    bool stays;
  };
  const Case cases[] = {
      {left(gone), false},
      {left(::getpid()), true},  // a writer still at work
      {left(1), true},
      {".notes.tmp", true},
      {"20231114-221320-1.keys.summary." + std::to_string(gone) + "-0.tmp", true},
  };
  for (const Case& file : cases) std::ofstream(folder.path() / file.name) << "in part";
  folder.keep_newest(SaveFolder::runs_kept);
  for (const Case& file : cases) {
    EXPECT_EQ(std::filesystem::exists(folder.path() / file.name), file.stays) << file.name;
  }
}

}  // namespace
}  // namespace td::testing
