// SPDX-License-Identifier: GPL-3.0-or-later
// Watching games back through the real binary: a watched game shows the
// screens it showed when it was played, and taking it over plays on from
// that very key wait as --continue of the keys up to there does, as a new
// saved game, with the watched one left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "saves/save_folder.hpp"
#include "support/own_state_home.hpp"
#include "support/run_game.hpp"

namespace td::testing {
namespace {

// Ann against the computer for two rounds, and a third.
const std::string two_rounds =
    "k k 1 \"Ann\" Enter y  k k b 3 \"100\" Enter 10:h k k  k k s 3 \"100\" Enter 2:h k k\n";
const std::string third_round = "k k h 4:h k k\n";
// Bo alone, after Ann's game is restarted by Esc.
const std::string second_game = "Esc k k 1 \"Bo\" Enter n k k b 2 \"10\" Enter 7:h k k\n";

// The same screens, named alike, with a short word for what differs.
void expect_same_screens(const std::filesystem::path& expected_dir,
                         const std::filesystem::path& actual_dir) {
  const auto expected = screen_files(expected_dir);
  const auto actual = screen_files(actual_dir);
  EXPECT_FALSE(expected.empty()) << "no screens in " << expected_dir;
  EXPECT_EQ(actual.size(), expected.size()) << "screens in " << actual_dir;
  for (const auto& [name, contents] : expected) {
    const auto found = actual.find(name);
    if (found == actual.end()) {
      ADD_FAILURE() << "no " << name << " in " << actual_dir;
    } else if (found->second != contents) {
      ADD_FAILURE() << name << " differs in " << actual_dir;
    }
  }
}

std::string first_lines(const std::string& text, std::size_t count) {
  std::string kept;
  const std::vector<std::string> lines = split_lines(text);
  for (std::size_t i = 0; i < count && i < lines.size(); ++i) kept += lines[i] + '\n';
  return kept;
}

// Every test saves into a folder of its own.
class Watching : public OwnStateHome {
 protected:
  std::vector<std::filesystem::path> runs() const { return SaveFolder(saves()).runs(); }
  // A headless watch, fast, with its trace and screens in a folder of its
  // own; watcher: the watcher's keys, if any.
  GameRun watch(const std::string& name, const std::vector<std::string>& game,
                const std::optional<std::string>& watcher = std::nullopt) {
    std::vector<std::string> arguments = {"--headless", "--save",
                                          "--speed",    "1000",
                                          "--trace",    (dir.path() / (name + ".trace")).string(),
                                          "--screens",  (dir.path() / name).string(),
                                          "--watch"};
    arguments.insert(arguments.end(), game.begin(), game.end());
    if (watcher) {
      arguments.push_back("--keys");
      arguments.push_back(dir.write(name + ".keys", *watcher).string());
    }
    GameRun run = run_binary(dir, arguments);
    run.trace = split_lines(read_file(dir.path() / (name + ".trace")));
    run.screens_dir = dir.path() / name;
    return run;
  }
};

TEST_F(Watching, AWatchedGameShowsEveryScreenItShowedWhenItWasPlayed) {
  struct Case {
    const char* what;
    std::string played;
    bool saved;  // watched from the save folder, else from the key script
    const char* game;
  };
  const Case cases[] = {
      {"a key script's game", two_rounds + third_round, false, nullptr},
      {"the newest saved game", two_rounds + third_round, true, ""},
      {"the second game of a run, after the first replayed unseen", two_rounds + second_game, true,
       "-2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir played_dir;  // and its save folder, the one run in it
    state_home.set((played_dir.path() / "state").string());
    const GameRun played =
        run_headless(played_dir, c.played,
                     c.saved ? std::vector<std::string>{"--save"} : std::vector<std::string>{});
    ASSERT_EQ(played.status, 0) << played.stderr_text;
    const std::vector<std::filesystem::path> played_runs =
        SaveFolder(played_dir.path() / "state" / "tickertape-duel").runs();
    ASSERT_EQ(played_runs.size(), c.saved ? 1u : 0u);
    std::vector<std::string> game;
    if (!c.saved) game.push_back((played_dir.path() / "keys.txt").string());
    if (c.saved && *c.game) game.push_back(SaveFolder::run_name(played_runs.front()) + c.game);

    const GameRun watched = watch("watched" + std::to_string(&c - cases), game);
    EXPECT_EQ(watched.status, 0) << watched.stderr_text;
    EXPECT_EQ(watched.trace, played.trace);
    expect_same_screens(played.screens_dir, watched.screens_dir);
    EXPECT_EQ(SaveFolder(played_dir.path() / "state" / "tickertape-duel").runs(), played_runs)
        << "watching alone saves nothing";
  }
}

TEST_F(Watching, TakingOverPlaysOnAsContinuingTheKeysUpToThere) {
  TempDir played_dir;
  const auto recording = played_dir.path() / "recording.keys";
  const GameRun played =
      run_headless(played_dir, two_rounds, {"--save", "--record", recording.string()});
  ASSERT_EQ(played.status, 0) << played.stderr_text;
  ASSERT_EQ(runs().size(), 1u);
  const std::filesystem::path old_run = runs().front();
  const std::string old_bytes = read_file(old_run);
  const std::string game = SaveFolder::run_name(old_run) + "-1";
  const std::string keys = read_file(recording);
  const std::size_t key_count = split_lines(keys).size();

  // At the first key wait, in the middle, and at the very end.
  for (const std::size_t skipped : {std::size_t{0}, std::size_t{9}, key_count}) {
    SCOPED_TRACE("taken over after " + std::to_string(skipped) + " keys");
    std::string watcher;
    for (std::size_t i = 0; i < skipped; ++i) watcher += "Right\n";
    const GameRun taken =
        watch("taken" + std::to_string(skipped), {game}, watcher + "T\n" + third_round);
    EXPECT_EQ(taken.status, 0) << taken.stderr_text;

    TempDir continued_dir;
    const auto up_to_there = continued_dir.write("up-to-there.keys", first_lines(keys, skipped));
    const GameRun continued =
        run_headless(continued_dir, third_round, {"--continue", up_to_there.string()});
    EXPECT_EQ(continued.status, 0) << continued.stderr_text;
    EXPECT_EQ(taken.trace, continued.trace);
    expect_same_screens(continued.screens_dir, taken.screens_dir);

    // The old run is as it was; the new one is the newest, branching from it.
    EXPECT_EQ(read_file(old_run), old_bytes);
    const std::vector<std::filesystem::path> now_saved = runs();
    ASSERT_EQ(now_saved.size(), 2u);
    const std::filesystem::path new_run = now_saved[now_saved[0] == old_run ? 1 : 0];
    const std::string new_text = read_file(new_run);
    EXPECT_NE(new_text.find("\n# continues " + game + ": its first "), std::string::npos)
        << new_text;
    // It holds the keys up to there and those played on: continued to its
    // end (as a key script: at the first key wait no player is counted yet,
    // and only a game with its players is listed), it is the game taken over.
    const auto again_trace = dir.path() / "again.trace";
    const GameRun again = run_binary(
        dir, {"--headless", "--continue", new_run.string(), "--trace", again_trace.string()});
    EXPECT_EQ(again.status, 0) << again.stderr_text;
    EXPECT_EQ(split_lines(read_file(again_trace)), taken.trace);
    std::filesystem::remove(new_run);
  }
}

// The second game of a run is watched after the first is replayed unseen;
// the run taken over begins with both games' keys up to there.
TEST_F(Watching, TakingOverALaterGameOfARunBeginsWithTheGamesBeforeIt) {
  TempDir played_dir;
  const auto recording = played_dir.path() / "recording.keys";
  const GameRun played = run_headless(played_dir, two_rounds + second_game,
                                      {"--save", "--record", recording.string()});
  ASSERT_EQ(played.status, 0) << played.stderr_text;
  ASSERT_EQ(runs().size(), 1u);
  const std::filesystem::path old_run = runs().front();
  const std::string game = SaveFolder::run_name(old_run) + "-2";
  // Every key of these scripts is one byte; the second game begins after the Esc.
  const std::vector<std::string> keys = split_lines(read_file(recording));
  const auto esc = std::find_if(keys.begin(), keys.end(),
                                [](const std::string& key) { return key.ends_with(":Esc"); });
  ASSERT_NE(esc, keys.end());
  const std::size_t up_to_there = static_cast<std::size_t>(esc - keys.begin()) + 1 + 3;

  const GameRun taken = watch("taken", {game}, "Right Right Right T\n" + third_round);
  EXPECT_EQ(taken.status, 0) << taken.stderr_text;
  TempDir continued_dir;
  const auto prefix =
      continued_dir.write("up-to-there.keys", first_lines(read_file(recording), up_to_there));
  const GameRun continued =
      run_headless(continued_dir, third_round, {"--continue", prefix.string()});
  EXPECT_EQ(continued.status, 0) << continued.stderr_text;
  EXPECT_EQ(taken.trace, continued.trace);
  expect_same_screens(continued.screens_dir, taken.screens_dir);

  const std::vector<std::filesystem::path> now_saved = runs();
  ASSERT_EQ(now_saved.size(), 2u);
  const std::filesystem::path new_run = now_saved[now_saved[0] == old_run ? 1 : 0];
  EXPECT_NE(read_file(new_run).find("\n# continues " + game + ": its first " +
                                    std::to_string(up_to_there) + " key bytes replay it\n"),
            std::string::npos)
      << read_file(new_run);
}

TEST_F(Watching, CtrlXLeavesTheWatchAndSavesNothing) {
  TempDir played_dir;
  const GameRun played = run_headless(played_dir, two_rounds, {"--save"});
  ASSERT_EQ(played.status, 0) << played.stderr_text;
  const GameRun left = watch("left", {}, "Right Right Ctrl-X");
  EXPECT_EQ(left.status, 3) << left.stderr_text;
  EXPECT_EQ(left.stderr_text, "");
  EXPECT_EQ(runs().size(), 1u);
}

}  // namespace
}  // namespace td::testing
