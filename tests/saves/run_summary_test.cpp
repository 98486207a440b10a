// SPDX-License-Identifier: GPL-3.0-or-later
// A run's summary: written beside the run when its games are first found,
// read back while it is still the run's, and made again by replaying that
// run alone when it is stale, corrupt or cut short.
#include "saves/run_summary.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "saves/save_folder.hpp"
#include "support/run_game.hpp"

namespace td::testing {
namespace {

// Ann against the computer for two rounds, then Bo and Cy, as in the
// saved games' tests.
const std::string two_games =
    "# Tickertape Duel run of 2023-11-14 22:13:20 (a key script)\n"
    "k k 1 \"Ann\" Enter y  k k b 3 \"100\" Enter 10:h k k  k k s 3 \"100\" Enter 2:h k k  Esc"
    "  k k 2 \"Bo\" Enter \"Cy\" Enter n k\n";

class Summary : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder);
    std::ofstream(run) << two_games;
  }
  std::filesystem::path beside() const { return SaveFolder::summary_of(run); }

  TempDir dir;
  std::filesystem::path folder = dir.path() / "saves";
  std::filesystem::path run = folder / "20231114-221320-1.keys";
};

TEST_F(Summary, IsWrittenBesideTheRunAndReadsBackTheSame) {
  const RunSummary made = summary_of(run);
  ASSERT_EQ(made.games.size(), 2u);
  EXPECT_EQ(made.games[0].game.rounds, 2);
  EXPECT_EQ(made.games[1].game.players[1].name, "Cy");
  EXPECT_EQ(made.size, std::filesystem::file_size(run));
  const std::string text = read_file(beside());
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(parse_summary(text), made);
  EXPECT_EQ(summary_of(run), made);
  EXPECT_EQ(SaveFolder(folder).runs(), std::vector<std::filesystem::path>{run})
      << "a summary is no run";
}

TEST_F(Summary, NamesWithAnyByteReadBackAsThey) {
  RunSummary summary;
  summary.size = 12;
  summary.modified = 34;
  summary.continued = HistoryWriter::Continued{"a game\\with \x01 odd\nname", 7};
  summary.games.push_back({GameInRun{1, 0, 9, 3, {{"A\\x41 \xff", amount_from_cents(12345)}}}, 99});
  EXPECT_EQ(parse_summary(summary_text(summary)), summary);
}

// What may be wrong with a summary: each is made again from the run.
struct Wrong {
  const char* name;
  void (*spoil)(const std::filesystem::path& run, const std::filesystem::path& summary);
};

const Wrong wrongs[] = {
    {"missing", [](const auto&, const auto& summary) { std::filesystem::remove(summary); }},
    {"cut_short",
     [](const auto&, const auto& summary) {
       const std::string text = read_file(summary);
       std::ofstream(summary, std::ios::trunc) << text.substr(0, text.size() / 2);
     }},
    {"not_a_summary",
     [](const auto&, const auto& summary) {
       std::ofstream(summary, std::ios::trunc) << "game 1 2 3\n";
     }},
    {"of_a_run_that_grew",
     [](const auto& run, const auto&) { std::ofstream(run, std::ios::app) << "k k h 4:h k k\n"; }},
    {"of_a_run_rewritten_to_the_same_size",
     [](const auto& run, const auto&) {
       std::string text = read_file(run);
       text.replace(text.find("\"Cy\""), 4, "\"Di\"");
       const auto summarised = std::filesystem::last_write_time(run);
       std::ofstream(run, std::ios::trunc) << text;
       std::filesystem::last_write_time(run, summarised + std::chrono::seconds(1));
     }},
};

class WrongSummary : public Summary, public ::testing::WithParamInterface<Wrong> {};

TEST_P(WrongSummary, IsMadeAgainFromTheRun) {
  summary_of(run);
  GetParam().spoil(run, beside());
  const RunSummary again = summary_of(run);
  // What a replay of the run as it is now finds.
  std::filesystem::remove(beside());
  const RunSummary replayed = summary_of(run);
  EXPECT_EQ(again, replayed);
  EXPECT_EQ(parse_summary(read_file(beside())), replayed);
}

std::string wrong_name(const ::testing::TestParamInfo<Wrong>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Cases, WrongSummary, ::testing::ValuesIn(wrongs), wrong_name);

}  // namespace
}  // namespace td::testing
