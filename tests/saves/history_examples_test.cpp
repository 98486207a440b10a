// SPDX-License-Identifier: GPL-3.0-or-later
// The example histories of tests/data/histories, which the browser's tests
// read as well: the desktop game's history writes each one byte for byte
// from its summary, and reads it back to what the summary says.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <sstream>

#include "saves/run_history.hpp"
#include "saves/saved_games.hpp"
#include "support/run_game.hpp"

namespace td::testing {
namespace {

const std::filesystem::path examples = std::filesystem::path(TD_TEST_DATA) / "histories";

// One game of the run: its start, then its key tokens in the order they were pressed.
struct ExampleGame {
  std::time_t from = 0;
  std::vector<std::string> keys;
};

// What a summary says (tests/data/histories/README.md).
struct HistoryExample {
  std::string name;
  std::time_t run = 0;
  std::optional<HistoryWriter::Continued> continued;  // the name as the history shows it
  std::vector<ExampleGame> games;
  std::vector<std::pair<int, std::size_t>> replays;  // a game's number, the keys to replay it
};

// Reads the text as a time in the machine's own zone. A text that does not parse marks the test as
// failed but still returns a value, since a fatal assertion cannot be used in a function that
// returns one.
std::time_t local_time(const std::string& text) {
  std::tm local{};
  std::istringstream in(text);
  in >> std::get_time(&local, "%Y-%m-%d %H:%M:%S");
  EXPECT_FALSE(in.fail()) << "not a time: " << text;
  // Lets mktime find out whether daylight saving applies; the 0 from the initialisation would
  // claim it does not and move summer times by an hour.
  local.tm_isdst = -1;
  return std::mktime(&local);
}

// The bytes that "\xhh" stands for, the rest as it is.
std::string unescaped(const std::string& shown) {
  std::string raw;
  for (std::size_t at = 0; at < shown.size(); ++at) {
    // Needs both digits to be there, so an escape broken off at the end is copied as it stands.
    // "a\x20b" becomes a, the byte 20 and b: adding 3, and 1 more by the loop, steps over all four
    // characters.
    if (shown.compare(at, 2, "\\x") == 0 && at + 3 < shown.size()) {
      raw += static_cast<char>(std::stoi(shown.substr(at + 2, 2), nullptr, 16));
      at += 3;
    } else {
      raw += shown[at];
    }
  }
  return raw;
}

HistoryExample read_summary(const std::filesystem::path& file) {
  HistoryExample example;
  example.name = file.stem().string();
  std::istringstream lines(read_file(file));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line.front() == '#') continue;
    // A line without a blank is all item, with an empty rest.
    const std::size_t space = line.find(' ');
    const std::string item = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    std::istringstream words(rest);
    if (item == "run") {
      example.run = local_time(rest);
    } else if (item == "continues") {
      HistoryWriter::Continued continued;
      // The name is read as one word, so a blank in it has to be written as an escape. It is kept
      // in that form here.
      words >> continued.game >> continued.key_bytes;
      example.continued = continued;
    } else if (item == "game") {
      example.games.push_back({local_time(rest), {}});
    } else if (item == "keys" && !example.games.empty()) {
      // Adds to the game begun last, so several lines of keys may follow one game. Keys before any
      // game end in the failure below.
      for (std::string token; words >> token;) example.games.back().keys.push_back(token);
    } else if (item == "replays") {
      std::pair<int, std::size_t> replay;
      words >> replay.first >> replay.second;
      example.replays.push_back(replay);
    } else {
      ADD_FAILURE() << file << ": not an item of a summary: " << line;
    }
  }
  return example;
}

std::vector<HistoryExample> all_examples() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(examples)) {
    if (entry.path().extension() == ".summary") files.push_back(entry.path());
  }
  // A directory is listed in no particular order; sorting makes every run take the examples in the
  // same one.
  std::sort(files.begin(), files.end());
  std::vector<HistoryExample> found;
  for (const auto& file : files) found.push_back(read_summary(file));
  return found;
}

std::filesystem::path history_of(const HistoryExample& example) {
  return examples / (example.name + ".keys");
}

TEST(HistoryExamples, AreWrittenByteForByteFromTheirSummaries) {
  const std::vector<HistoryExample> all = all_examples();
  // Without this an empty directory would pass, as the loop would have nothing to check.
  ASSERT_GE(all.size(), 3u) << "the examples in " << examples;
  TempDir dir;
  for (const HistoryExample& example : all) {
    SCOPED_TRACE(example.name);
    const auto path = dir.path() / (example.name + ".keys");
    {
      std::optional<HistoryWriter::Continued> continued = example.continued;
      // The writer is given the raw name, unlike the summary, which has it as the history shows
      // it.
      if (continued) continued->game = unescaped(continued->game);
      HistoryWriter writer(path, example.run, continued);
      // A game's start goes in before its keys, and the games in their order, since the files are
      // compared as whole byte sequences.
      for (const ExampleGame& game : example.games) {
        writer.add_game_start(game.from);
        for (const std::string& token : game.keys) writer.add_key(token);
      }
      EXPECT_FALSE(writer.failure());
    }
    // Read after the block above has ended the writer's life, so nothing it does on closing is
    // missed.
    EXPECT_EQ(read_file(path), read_file(history_of(example)));
  }
}

TEST(HistoryExamples, ReadBackAsTheirSummariesSay) {
  const std::vector<HistoryExample> all = all_examples();
  ASSERT_GE(all.size(), 3u) << "the examples in " << examples;
  for (const HistoryExample& example : all) {
    SCOPED_TRACE(example.name);
    const LoadedHistory history = load_history(history_of(example));
    EXPECT_FALSE(history.cut_off);
    std::vector<std::time_t> starts;
    std::string tokens;
    std::size_t keys = 0;
    for (const ExampleGame& game : example.games) {
      starts.push_back(game.from);
      // Gathers the tokens of all games into one script, because a loaded history holds its keys
      // as a single sequence across games.
      for (const std::string& token : game.keys) tokens += token + ' ';
      keys += game.keys.size();
    }
    EXPECT_EQ(history.game_starts, starts);
    EXPECT_EQ(history.keys, parse_key_script(tokens, example.name));
    EXPECT_EQ(history.keys.size(), keys) << "a key of a byte each, as the replays count them";
    // Has to stop the test on a mismatch, since the lines below dereference both.
    ASSERT_EQ(history.continued.has_value(), example.continued.has_value());
    if (example.continued) {
      // Compared in the escaped form on both sides, so nothing is unescaped here.
      EXPECT_EQ(history.continued->game, example.continued->game);
      EXPECT_EQ(history.continued->key_bytes, example.continued->key_bytes);
    }
    // Derived from the loaded keys alone, then compared with the summary's pairs in number and
    // order.
    std::vector<std::pair<int, std::size_t>> replays;
    for (const GameInRun& game : games_in(history.keys))
      replays.emplace_back(game.number, game.key_bytes);
    EXPECT_EQ(replays, example.replays);
  }
}

}  // namespace
}  // namespace td::testing
