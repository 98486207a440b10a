// SPDX-License-Identifier: GPL-3.0-or-later
// Bad input through the real binary, refused safely: scripts too large or
// endless, and outside bytes in the refusal shown escaped. A file is refused
// before the game starts; a pipe is played as it comes and gives the same
// trace as a file, and is refused where it turns bad.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_game.hpp"

namespace td::testing {
namespace {

bool one_line(const std::string& text) {
  return !text.empty() && text.find('\n') == text.size() - 1;
}

bool all_printable(const std::string& text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] < 0x20 || text[i] >= 0x7F) return false;
  }
  return true;
}

// A script from a pipe: the trace is the one the same script in a file gives.
struct Piped {
  const char* name;
  const char* wrapper;  // gets the game's command line as "$@"; the script is "a 3:b Enter"
};

class PipedScript : public ::testing::TestWithParam<Piped> {};

TEST_P(PipedScript, IsReadAsAFileIs) {
  TempDir file_dir;
  const GameRun from_file = run_headless(file_dir, "a 3:b Enter");
  ASSERT_EQ(from_file.status, 0) << from_file.stderr_text;
  TempDir dir;
  const auto trace = dir.path() / "trace.txt";
  const GameRun piped = run_binary(dir, {"--headless", "--trace", trace.string()},
                                   dir.write("pipe.sh", GetParam().wrapper));
  EXPECT_EQ(piped.status, 0) << piped.stderr_text;
  EXPECT_EQ(read_file(trace), read_file(file_dir.path() / "trace.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Pipes, PipedScript,
    ::testing::Values(
        Piped{"standard_input", "printf 'a 3:b Enter' | \"$@\" --keys /dev/stdin\n"},
        Piped{"process_substitution",
              "exec bash -c 'exec \"$@\" --keys <(printf \"a 3:b Enter\")' bash \"$@\"\n"}),
    [](const auto& test) { return std::string(test.param.name); });

// Scripts that would take more memory than any game: refused as soon as
// they are seen to be too large, a file before the game starts, a pipe or a
// device where it is read (the game has started and the trace says how it
// ended).
struct TooLarge {
  const char* name;
  const char* wrapper;  // $SPARSE: a file of 64 MB and a byte, all a comment
  const char* says;
  bool read_as_it_comes;
};

class TooLargeScript : public ::testing::TestWithParam<TooLarge> {};

TEST_P(TooLargeScript, IsRefusedAsSoonAsItIsSeen) {
  TempDir dir;
  const auto sparse = dir.write("sparse.keys", "#");
  std::filesystem::resize_file(sparse, (std::uint64_t{64} << 20) + 1);
  const auto trace = dir.path() / "trace.txt";
  const GameRun run = run_binary(
      dir, {"--headless", "--trace", trace.string()},
      dir.write("large.sh", "SPARSE=" + shell_quote(sparse.string()) + "\n" + GetParam().wrapper));
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(one_line(run.stderr_text)) << run.stderr_text;
  EXPECT_NE(run.stderr_text.find(GetParam().says), std::string::npos) << run.stderr_text;
  if (!GetParam().read_as_it_comes) {
    EXPECT_FALSE(std::filesystem::exists(trace));
    return;
  }
  // Not one key of it was played: the trace is that of a script without
  // keys, up to its end, which is the refusal's status instead.
  TempDir empty_dir;
  ASSERT_EQ(run_headless(empty_dir, "").status, 0);
  std::string no_keys = read_file(empty_dir.path() / "trace.txt");
  const std::string ran_out = "end\nexit 0\n";
  ASSERT_TRUE(no_keys.ends_with(ran_out)) << no_keys;
  no_keys.replace(no_keys.size() - ran_out.size(), ran_out.size(), "exit 2\n");
  EXPECT_EQ(read_file(trace), no_keys);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, TooLargeScript,
    ::testing::Values(TooLarge{"file", "exec \"$@\" --keys \"$SPARSE\"\n",
                               "sparse.keys: the key script is larger than 64 MB\n", false},
                      TooLarge{"stream", "cat \"$SPARSE\" | \"$@\" --keys /dev/stdin\n",
                               "/dev/stdin: the key script is larger than 64 MB\n", true},
                      TooLarge{"endless_device", "exec \"$@\" --keys /dev/zero\n",
                               "/dev/zero:1: \"\\x00\\x00\\x00", true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Refusal, ShowsOutsideBytesEscapedInOneShortLine) {
  TempDir dir;
  const std::string pwned = "\x1b]0;PWNED\x07\x1b[2J";
  const auto keys = dir.write("k" + pwned + ".keys", "a " + pwned + " b");
  const GameRun script = run_binary(dir, {"--headless", "--keys", keys.string()});
  EXPECT_EQ(script.status, 2);
  EXPECT_EQ(script.stderr_text, "tickertape-duel: " + dir.path().string() +
                                    "/k\\x1b]0;PWNED\\x07\\x1b[2J.keys:1: "
                                    "\"\\x1b]0;PWNED\\x07\\x1b[2J\": not a key: use one "
                                    "character, a \"string\", 0xHH or a key name\n");

  const GameRun argument = run_binary(dir, {"--frontend", pwned + std::string(100000, 'v')});
  EXPECT_EQ(argument.status, 2);
  EXPECT_TRUE(one_line(argument.stderr_text)) << argument.stderr_text;
  EXPECT_TRUE(all_printable(argument.stderr_text)) << argument.stderr_text;
  EXPECT_LT(argument.stderr_text.size(), 200u);
}

}  // namespace
}  // namespace td::testing
