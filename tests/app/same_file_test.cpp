// SPDX-License-Identifier: GPL-3.0-or-later
// Two options that name one file, refused before anything is read or
// written: a record over the key script being read, two outputs mixed into
// one file.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_game.hpp"

namespace td::testing {
namespace {

// The first newline has to be the last character: "a\n" passes, while "a" and "a\nb\n" fail. The
// check for empty text is needed, since there find gives npos and size() - 1 wraps round to that
// same value, so no output at all would count as one line.
bool one_line(const std::string& text) {
  return !text.empty() && text.find('\n') == text.size() - 1;
}

struct SameFile {
  const char* name;
  std::vector<std::string> arguments;  // @keys, @hard, @soft, @out, @out_again: files in the dir
};

class TwoOptionsOneFile : public ::testing::TestWithParam<SameFile> {};

TEST_P(TwoOptionsOneFile, AreRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  const auto keys = dir.write("keys.txt", "a b\n");
  // Shares keys.txt's inode under another name, so neither the spelling nor resolving links shows
  // that the two are one file.
  std::filesystem::create_hard_link(keys, dir.path() / "hard.txt");
  std::filesystem::create_symlink(keys, dir.path() / "soft.txt");
  // The folder has to exist for sub/../out.txt to lead anywhere.
  std::filesystem::create_directories(dir.path() / "sub");
  std::vector<std::string> arguments;
  for (const std::string& a : GetParam().arguments) {
    // The placeholders become paths only here, because each test has a new folder; any other
    // argument goes through as it stands. @out and @out_again end at one file that does not exist
    // yet, so there is no inode to compare.
    arguments.push_back(a == "@keys"        ? keys.string()
                        : a == "@hard"      ? (dir.path() / "hard.txt").string()
                        : a == "@soft"      ? (dir.path() / "soft.txt").string()
                        : a == "@out"       ? (dir.path() / "out.txt").string()
                        : a == "@out_again" ? (dir.path() / "sub" / ".." / "out.txt").string()
                                            : a);
  }
  const GameRun run = run_binary(dir, arguments);
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(one_line(run.stderr_text)) << run.stderr_text;
  EXPECT_NE(run.stderr_text.find("name the same file"), std::string::npos) << run.stderr_text;
  // An output opened before the check would have emptied the script or written over it.
  EXPECT_EQ(read_file(keys), "a b\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Options, TwoOptionsOneFile,
    ::testing::Values(
        SameFile{"record_over_the_keys", {"--headless", "--keys", "@keys", "--record", "@keys"}},
        SameFile{"trace_and_record",
                 {"--headless", "--keys", "@keys", "--trace", "@out", "--record", "@out"}},
        SameFile{"hard_link", {"--headless", "--keys", "@keys", "--trace", "@hard"}},
        SameFile{"symbolic_link", {"--headless", "--keys", "@soft", "--record", "@keys"}},
        SameFile{"not_made_yet_spelt_two_ways",
                 {"--headless", "--keys", "@keys", "--trace", "@out", "--record", "@out_again"}},
        SameFile{"continued_game_and_record",
                 {"--headless", "--continue", "@keys", "--record", "@hard"}},
        SameFile{"screens_and_trace",
                 {"--headless", "--keys", "@keys", "--screens", "@out", "--trace", "@out"}}),
    [](const auto& test) { return std::string(test.param.name); });

// Here both outputs name one file as well, but a device holds no content that two writers could
// mix up.
TEST(TwoOptionsOneDevice, AreNotRefused) {
  TempDir dir;
  const auto keys = dir.write("keys.txt", "a b\n");
  const GameRun run = run_binary(dir, {"--headless", "--keys", keys.string(), "--trace",
                                       "/dev/null", "--record", "/dev/null"});
  EXPECT_EQ(run.status, 0) << run.stderr_text;
}

}  // namespace
}  // namespace td::testing
