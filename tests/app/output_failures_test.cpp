// SPDX-License-Identifier: GPL-3.0-or-later
// Every file the program writes is checked: a write that fails is one line
// on standard error naming the file and the system's reason, the exit
// status is then 1, and nothing written in part stays behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "support/own_state_home.hpp"
#include "support/run_game.hpp"

namespace td::testing {
namespace {

using Lines = std::vector<std::string>;

// A long game: its record, trace and screens outgrow a small filesystem.
const std::string long_game = std::string(TD_TEST_DATA) + "/golden/steady_play.keys";

// The one line that says the write failed, or what was said instead.
std::string the_one_line(const GameRun& run) {
  const Lines lines = split_lines(run.stderr_text);
  EXPECT_EQ(lines.size(), 1u) << run.stderr_text;
  return lines.empty() ? std::string() : lines.front();
}

// A wrapper that runs the game with a small filesystem mounted on `mount`
// (in a mount namespace of its own), nearly full: 32 KB are free. What is
// left in it afterwards is listed in MOUNT.listing. Exits 125 when the
// filesystem cannot be mounted.
std::filesystem::path small_filesystem_wrapper(const TempDir& dir,
                                               const std::filesystem::path& mount) {
  std::filesystem::create_directories(mount);
  const std::string m = shell_quote(mount.string());
  return dir.write("small-filesystem.sh",
                   "exec unshare -m sh -c '\n"
                   "  mount -t tmpfs -o size=128k tmpfs \"$0\" || exit 125\n"
                   "  head -c 98304 /dev/zero >\"$0/filler\"\n"
                   "  \"$@\"; status=$?\n"
                   "  (cd \"$0\" && find . -mindepth 1 | sort) >\"$0.listing\"\n"
                   "  exit $status' " +
                       m + " \"$@\"\n");
}

bool small_filesystem_possible(const TempDir& dir) {
  const auto mount = dir.path() / "probe";
  const auto wrapper = small_filesystem_wrapper(dir, mount);
  const std::string command = "sh " + shell_quote(wrapper.string()) + " true >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

#define REQUIRE_SMALL_FILESYSTEM(dir)                                                          \
  if (!small_filesystem_possible(dir))                                                         \
  GTEST_SKIP() << "cannot mount a small tmpfs here (that needs root, or a user namespace, in " \
                  "a private mount namespace: unshare -m); /dev/full stands in for it"

// A wrapper that runs the game as a user who may not write where root
// may: as root, files made read-only would be written all the same.
std::filesystem::path unprivileged_wrapper(const TempDir& dir) {
  if (::geteuid() != 0) return dir.write("as-is.sh", "exec \"$@\"\n");
  return dir.write("unprivileged.sh",
                   "exec setpriv --reuid=65534 --regid=65534 --clear-groups \"$@\"\n");
}

bool unprivileged_possible(const TempDir& dir) {
  const std::string command = "sh " + shell_quote(unprivileged_wrapper(dir).string()) + " true";
  return std::system(command.c_str()) == 0;
}

// An output of the game, and what its failure line says.
struct Output {
  const char* name;
  const char* option;
  const char* cannot;  // "cannot write the trace"
  bool streamed;       // one file written as the game goes, not a folder of files
};

const Output record{"record", "--record", "cannot write the key recording", true};
const Output trace{"trace", "--trace", "cannot write the trace", true};
const Output screens{"screens", "--screens", "cannot write the screen", false};

std::string output_name(const ::testing::TestParamInfo<Output>& info) { return info.param.name; }

class EveryOutput : public ::testing::TestWithParam<Output> {};
class StreamedOutput : public ::testing::TestWithParam<Output> {};

TEST_P(EveryOutput, OnAFullFilesystemStopsWithOneLineAndLeavesNothingInPart) {
  TempDir dir;
  REQUIRE_SMALL_FILESYSTEM(dir);
  const auto mount = dir.path() / "small";
  const auto wrapper = small_filesystem_wrapper(dir, mount);
  const std::string out = (mount / "out").string();
  const GameRun run =
      run_binary(dir, {"--headless", "--keys", long_game, GetParam().option, out}, wrapper);
  EXPECT_EQ(run.status, 1);
  const std::string line = the_one_line(run);
  EXPECT_NE(line.find(std::string(GetParam().cannot) + ": No space left on device"),
            std::string::npos)
      << line;
  const Lines left = split_lines(read_file(mount.string() + ".listing"));
  if (GetParam().streamed) {
    EXPECT_EQ(line.rfind("tickertape-duel: " + out + ": ", 0), 0u) << line;
    EXPECT_EQ(left, (Lines{"./filler"})) << "the file written in part is removed";
    return;
  }
  // The screens written whole stay; the one that failed is not there, in
  // part or whole.
  const std::string prefix = "tickertape-duel: " + out + "/";
  ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
  const std::string failed =
      "./out/" + line.substr(prefix.size(), line.find(':', prefix.size()) - prefix.size());
  EXPECT_GT(left.size(), 3u) << "some screens fit";
  for (const std::string& file : left) {
    EXPECT_EQ(file.find(".part"), std::string::npos) << file;
    EXPECT_NE(file, failed);
  }
}

TEST_P(EveryOutput, ThatIsReadOnlyIsLeftAsItWasWithOneLine) {
  TempDir dir;
  if (!unprivileged_possible(dir)) GTEST_SKIP() << "cannot run the game as user 65534 (setpriv)";
  const auto keys = dir.write("keys.txt", "a b");
  const auto out = dir.path() / "out";
  if (GetParam().streamed) {
    dir.write("out", "kept as it is\n");
    std::filesystem::permissions(out, std::filesystem::perms::owner_read |
                                          std::filesystem::perms::group_read |
                                          std::filesystem::perms::others_read);
  } else {
    std::filesystem::create_directories(out);
    std::filesystem::permissions(
        out, std::filesystem::perms::all & ~std::filesystem::perms::owner_write &
                 ~std::filesystem::perms::group_write & ~std::filesystem::perms::others_write);
  }
  const GameRun run =
      run_binary(dir, {"--headless", "--keys", keys.string(), GetParam().option, out},
                 unprivileged_wrapper(dir));
  EXPECT_EQ(run.status, 1);
  const std::string named = GetParam().streamed ? out.string() : (out / "00000.png").string();
  EXPECT_EQ(the_one_line(run),
            "tickertape-duel: " + named + ": " + GetParam().cannot + ": Permission denied");
  if (GetParam().streamed) {
    EXPECT_EQ(read_file(out), "kept as it is\n");
  } else {
    EXPECT_TRUE(std::filesystem::is_empty(out));
  }
}

TEST_P(EveryOutput, InAFolderThatIsNotThereIsOneLineAndMakesNothing) {
  TempDir dir;
  const auto keys = dir.write("keys.txt", "a b");
  // A file stands where the screens' folder would have to be made.
  dir.write("file", "");
  const auto out =
      GetParam().streamed ? dir.path() / "missing" / "out" : dir.path() / "file" / "out";
  const GameRun run =
      run_binary(dir, {"--headless", "--keys", keys.string(), GetParam().option, out});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(the_one_line(run),
            "tickertape-duel: " + out.string() + ": " +
                (GetParam().streamed
                     ? std::string(GetParam().cannot) + ": No such file or directory"
                     : std::string("cannot make the folder for the screens: Not a directory")));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
  EXPECT_EQ(read_file(dir.path() / "file"), "");
}

// --screens makes its last folder only: a parent that is not there is one
// line, status 2, and no folder made on the way.
struct ScreensFolderCase {
  const char* name;
  const char* folder;  // under the test's folder, which holds "there/"
  int status;
  const char* missing;  // the parent named in the refusal, or nullptr
};

class ScreensFolder : public ::testing::TestWithParam<ScreensFolderCase> {};

TEST_P(ScreensFolder, IsMadeOnlyAsItsLastFolder) {
  TempDir dir;
  const auto keys = dir.write("keys.txt", "a b");
  std::filesystem::create_directory(dir.path() / "there");
  const auto out = dir.path() / GetParam().folder;
  const GameRun run = run_binary(dir, {"--headless", "--keys", keys.string(), "--screens", out});
  EXPECT_EQ(run.status, GetParam().status) << run.stderr_text;
  if (GetParam().missing != nullptr) {
    EXPECT_EQ(the_one_line(run), "tickertape-duel: " + out.string() +
                                     ": cannot make the folder for the screens: " +
                                     (dir.path() / GetParam().missing).string() +
                                     " is not there (only the last folder is made)");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
  } else {
    EXPECT_TRUE(std::filesystem::exists(out / "00000.png"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, ScreensFolder,
    ::testing::Values(ScreensFolderCase{"new_in_a_folder_that_is_there", "there/new", 0, nullptr},
                      ScreensFolderCase{"the_folder_itself_is_there", "there", 0, nullptr},
                      ScreensFolderCase{"with_a_closing_slash", "there/new/", 0, nullptr},
                      ScreensFolderCase{"parent_missing", "missing/new", 2, "missing"},
                      ScreensFolderCase{"deep_path_missing", "missing/deep/path/new", 2,
                                        "missing/deep/path"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_P(StreamedOutput, IntoAFullDeviceIsOneLineAndTheDeviceStays) {
  TempDir dir;
  const GameRun run =
      run_binary(dir, {"--headless", "--keys", long_game, GetParam().option, "/dev/full"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(the_one_line(run), std::string("tickertape-duel: /dev/full: ") + GetParam().cannot +
                                   ": No space left on device");
  struct stat status {};
  ASSERT_EQ(::stat("/dev/full", &status), 0) << "a device is never removed";
  EXPECT_TRUE(S_ISCHR(status.st_mode));
}

INSTANTIATE_TEST_SUITE_P(Outputs, EveryOutput, ::testing::Values(record, trace, screens),
                         output_name);
INSTANTIATE_TEST_SUITE_P(Outputs, StreamedOutput, ::testing::Values(record, trace), output_name);

TEST(OutputFailure, ATracePipeThatNobodyReadsIsAFailedWriteNotASilentEnd) {
  TempDir dir;
  const auto status = dir.path() / "status.txt";
  // The reader goes at once; the trace is far larger than what a pipe holds.
  const auto wrapper = dir.write("closed-pipe.sh", "{ \"$@\" --trace /dev/stdout; echo $? >" +
                                                       shell_quote(status.string()) +
                                                       "; } | true\n"
                                                       "exit \"$(cat " +
                                                       shell_quote(status.string()) + ")\"\n");
  const GameRun run = run_binary(dir, {"--headless", "--keys", long_game}, wrapper);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(the_one_line(run), "tickertape-duel: /dev/stdout: cannot write the trace: Broken pipe");
}

// The save history: the game goes on unsaved and says so.
class SavedRunFailure : public OwnStateHome {
 protected:
  GameRun play(const std::filesystem::path& state, const std::filesystem::path& wrapper = {}) {
    state_home.set(state.string());
    return run_binary(dir, {"--headless", "--save", "--keys", long_game, "--trace", trace.string()},
                      wrapper);
  }

  std::filesystem::path trace = dir.path() / "trace.txt";
};

TEST_F(SavedRunFailure, OnAFullFilesystemSavingStopsAndTheGamePlaysToItsEnd) {
  REQUIRE_SMALL_FILESYSTEM(dir);
  const auto mount = dir.path() / "small";
  const GameRun run = play(mount, small_filesystem_wrapper(dir, mount));
  EXPECT_EQ(run.status, 1);
  const std::string line = the_one_line(run);
  const std::string folder = "tickertape-duel: " + (mount / "tickertape-duel").string() + "/";
  EXPECT_EQ(line.rfind(folder, 0), 0u) << line;
  EXPECT_NE(line.find(": cannot save the game: No space left on device; saving stopped there"),
            std::string::npos)
      << line;
  const Lines traced = split_lines(read_file(trace));
  ASSERT_GE(traced.size(), 2u);
  EXPECT_EQ(Lines(traced.end() - 2, traced.end()), (Lines{"end", "exit 1"}));
  // What was saved until then stays: it is a game that can be continued.
  const Lines left = split_lines(read_file(mount.string() + ".listing"));
  ASSERT_EQ(left.size(), 3u) << run.stderr_text;
  EXPECT_EQ(left[1], "./tickertape-duel");
  EXPECT_EQ(left[2].substr(left[2].size() - 5), ".keys");
}

TEST_F(SavedRunFailure, AFolderThatCannotBeMadeIsOneLineAndTheGamePlaysUnsaved) {
  dir.write("file", "");
  const GameRun run = play(dir.path() / "file");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(the_one_line(run),
            "tickertape-duel: " + (dir.path() / "file" / "tickertape-duel").string() +
                ": cannot save the game: Not a directory");
  const Lines traced = split_lines(read_file(trace));
  ASSERT_GE(traced.size(), 2u);
  EXPECT_EQ(Lines(traced.end() - 2, traced.end()), (Lines{"end", "exit 1"}));
}

// A wrapper like the small filesystem's, but that first copies the folder
// `seed` into it, fills it to the last byte, runs the game, frees the space
// again and lists the saved games into MOUNT.saves (XDG_STATE_HOME is the
// mount).
std::filesystem::path full_filesystem_wrapper(const TempDir& dir,
                                              const std::filesystem::path& mount,
                                              const std::filesystem::path& seed) {
  std::filesystem::create_directories(mount);
  return dir.write("full-filesystem.sh",
                   "exec unshare -m sh -c '\n"
                   "  mount -t tmpfs -o size=512k tmpfs \"$0\" || exit 125\n"
                   "  cp -a \"$1/.\" \"$0/\"\n"
                   "  head -c 1048576 /dev/zero >\"$0/filler\" 2>/dev/null\n"
                   "  shift; game=\"$1\"\n"
                   "  \"$@\"; status=$?\n"
                   "  rm -f \"$0/filler\"\n"
                   "  XDG_STATE_HOME=\"$0\" \"$game\" --saves >\"$0.saves\" 2>&1\n"
                   "  (cd \"$0\" && find . -mindepth 1 -type f -size 0 | sort) >\"$0.empty\"\n"
                   "  exit $status' " +
                       shell_quote(mount.string()) + " " + shell_quote(seed.string()) +
                       " \"$@\"\n");
}

TEST_F(SavedRunFailure, ADiskFullFromTheStartLosesNoGameAndLeavesNoEmptyRun) {
  REQUIRE_SMALL_FILESYSTEM(dir);
  struct Case {
    const char* name;
    int newer_runs;  // made after the game to continue, which is the oldest
  };
  for (const Case& full : {Case{"a_new_game", -1}, Case{"the_oldest_of_fifty", 49}}) {
    SCOPED_TRACE(full.name);
    TempDir here;
    const auto seed = here.path() / "seed";
    std::filesystem::create_directories(seed);
    std::string continued;
    if (full.newer_runs >= 0) {
      state_home.set(seed.string());
      const auto keys =
          here.write("two.keys", "k k 1 \"Ann\" Enter y  k k b 3 \"100\" Enter 10:h k k Ctrl-X");
      run_binary(here, {"--headless", "--save", "--keys", keys.string()});
      const auto folder = seed / "tickertape-duel";
      for (int k = 0; k < full.newer_runs; ++k) {
        char name[64];
        std::snprintf(name, sizeof name, "20990101-0000%02d-1.keys", k);
        std::ofstream(folder / name)
            << "# Tickertape Duel run of 2099-01-01 00:00:" << (k < 10 ? "0" : "") << k
            << " (a key script)\nk k 1 \"A\" Enter y\n";
      }
      for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string file = entry.path().filename().string();
        if (file.rfind("2099", 0) != 0 && file.ends_with(".keys")) {
          continued = file.substr(0, file.size() - 5) + "-1";
        }
      }
      ASSERT_FALSE(continued.empty());
    }
    const auto mount = here.path() / "full";
    const auto wrapper = full_filesystem_wrapper(here, mount, seed);
    std::vector<std::string> asked{"--headless", "--save", "--keys", long_game};
    if (!continued.empty()) asked = {"--headless", "--save", "--continue", continued};
    state_home.set(mount.string());
    const GameRun run = run_binary(here, asked, wrapper);
    EXPECT_EQ(run.status, 1) << run.stderr_text;
    EXPECT_NE(run.stderr_text.find("No space left on device"), std::string::npos)
        << run.stderr_text;
    EXPECT_EQ(read_file(mount.string() + ".empty"), "") << "no empty file is left";
    const std::string listed = read_file(mount.string() + ".saves");
    if (continued.empty()) {
      EXPECT_NE(listed.find("No saved games yet"), std::string::npos) << listed;
    } else {
      EXPECT_NE(listed.find(continued + "  "), std::string::npos)
          << "the continued game is still there once space is freed: " << listed;
    }
  }
}

}  // namespace
}  // namespace td::testing
