// SPDX-License-Identifier: GPL-3.0-or-later
// A whole file is written through a new temporary of its own and renamed
// over its target: the target is a regular file with every byte, or is as
// it was; nothing else already there is written, followed or replaced.
#include "platform/whole_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "support/run_game.hpp"

namespace td::testing {
namespace {

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// What may be where the file goes, and whether it is written.
struct Target {
  const char* name;
  void (*make)(const TempDir& dir, const std::filesystem::path& target);
  bool written;
};

const Target targets[] = {
    {"nothing", [](const TempDir&, const std::filesystem::path&) {}, true},
    {"a_regular_file",
     [](const TempDir& dir, const std::filesystem::path& target) {
       dir.write(target.filename().string(), "the old chart\n");
     },
     true},
    {"a_link_to_a_regular_file",
     [](const TempDir& dir, const std::filesystem::path& target) {
       std::filesystem::create_symlink(dir.write("linked", "the old chart\n"), target);
     },
     true},
    {"a_pipe",
     [](const TempDir&, const std::filesystem::path& target) {
       ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
     },
     false},
    {"a_link_to_a_device",
     [](const TempDir&, const std::filesystem::path& target) {
       std::filesystem::create_symlink("/dev/null", target);
     },
     false},
    {"a_folder",
     [](const TempDir&, const std::filesystem::path& target) {
       std::filesystem::create_directory(target);
     },
     false},
};

class WholeFile : public ::testing::TestWithParam<Target> {};

TEST_P(WholeFile, IsWrittenOnlyOverARegularFileAndLeavesNoTemporary) {
  const TempDir dir;
  const auto target = dir.path() / "chart.svg";
  GetParam().make(dir, target);
  const auto before = std::filesystem::symlink_status(target).type();
  const std::vector<std::string> names_before = names_in(dir.path());

  const auto failure = replace_file_whole(target, "<svg/>\n");
  std::vector<std::string> names_after = names_before;
  if (names_after.empty()) names_after.push_back("chart.svg");
  EXPECT_EQ(names_in(dir.path()), names_after) << "no temporary stays beside it";
  if (GetParam().written) {
    EXPECT_FALSE(failure);
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(target)));
    EXPECT_EQ(read_file(target), "<svg/>\n");
    return;
  }
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, WholeFileFailure::Kind::not_regular);
  EXPECT_EQ(std::filesystem::symlink_status(target).type(), before) << "left as it was";
}

std::string case_name(const ::testing::TestParamInfo<Target>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Targets, WholeFile, ::testing::ValuesIn(targets), case_name);

// Links planted where a temporary might go (the old "NAME.part", names of
// this process) are never opened through: what they point to stays.
TEST(WholeFileTemporary, ALinkWhereATemporaryMightGoIsNeverFollowed) {
  const TempDir dir;
  const auto victim = dir.write("victim", "untouched\n");
  const auto target = dir.path() / "out.svg";
  std::filesystem::create_symlink(victim, dir.path() / "out.svg.part");
  for (int n = 0; n < 8; ++n) {
    std::filesystem::create_symlink(victim, dir.path() / (".out.svg." + std::to_string(::getpid()) +
                                                          "-" + std::to_string(n) + ".tmp"));
  }
  for (int time = 0; time < 3; ++time) {
    EXPECT_FALSE(replace_file_whole(target, "<svg/>\n"));
    EXPECT_EQ(read_file(victim), "untouched\n");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(target)));
    EXPECT_EQ(read_file(target), "<svg/>\n");
  }
}

TEST(WholeFileTemporary, AFolderThatCannotTakeItIsTheSystemsReason) {
  const TempDir dir;
  const auto failure = replace_file_whole(dir.path() / "missing" / "out.svg", "x");
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, WholeFileFailure::Kind::system);
  EXPECT_EQ(failure->error, ENOENT);
}

}  // namespace
}  // namespace td::testing
