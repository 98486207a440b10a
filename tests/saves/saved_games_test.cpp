// SPDX-License-Identifier: GPL-3.0-or-later
// Saved runs: the history as it is written and read back, the games found
// in a run, where each was left, and the chart of a game.
#include "saves/saved_games.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "saves/chart_svg.hpp"
#include "saves/game_chart.hpp"
#include "saves/run_history.hpp"
#include "saves/save_folder.hpp"
#include "support/round_harness.hpp"
#include "support/run_game.hpp"
#include "support/scoped_variable.hpp"

namespace td::testing {
namespace {

// Ann against the computer for two rounds (her totals are worked out in the
// whole-game tests: $4,975.00 to the computer's $5,894.50 at the third
// scoreboard), an Esc at that scoreboard, then Bo and Cy without the
// computer until the keys run out at their first scoreboard.
const std::string ann_then_bo_and_cy =
    "k k 1 \"Ann\" Enter y  k k b 3 \"100\" Enter 10:h k k  k k s 3 \"100\" Enter 2:h k k  Esc"
    "  k k 2 \"Bo\" Enter \"Cy\" Enter n k";
constexpr std::size_t esc_byte = 30;  // the Esc is the 31st key byte
constexpr std::size_t all_bytes = 42;

TEST(GamesInRun, EachGameEndsBeforeTheKeyThatRestartedOrLeftIt) {
  const std::vector<GameInRun> games = games_in(parse_key_script(ann_then_bo_and_cy, "test"));
  ASSERT_EQ(games.size(), 2u);

  EXPECT_EQ(games[0].number, 1);
  EXPECT_EQ(games[0].first_byte, 0u);
  EXPECT_EQ(games[0].key_bytes, esc_byte);
  EXPECT_EQ(games[0].rounds, 2);
  ASSERT_EQ(games[0].players.size(), 2u);
  EXPECT_EQ(games[0].players[0].name, "Ann");
  EXPECT_EQ(games[0].players[0].total, dollars(4, 975, 0));
  EXPECT_EQ(games[0].players[1].name, "Computer");
  EXPECT_EQ(games[0].players[1].total, dollars(5, 894, 50));

  EXPECT_EQ(games[1].number, 2);
  EXPECT_EQ(games[1].first_byte, esc_byte + 1);
  EXPECT_EQ(games[1].key_bytes, all_bytes);
  EXPECT_EQ(games[1].rounds, 0);
  ASSERT_EQ(games[1].players.size(), 2u);
  EXPECT_EQ(games[1].players[1].name, "Cy");
  EXPECT_EQ(games[1].players[1].total, dollars(5, 0, 0));

  // A leaving key is not part of the game it leaves.
  const auto left = games_in(parse_key_script(ann_then_bo_and_cy + " 7:Ctrl-X", "test"));
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[1].key_bytes, all_bytes);
  // Nor is an Alt-O, which the game takes as Ctrl-X: both its bytes stay out.
  const auto alt = games_in(parse_key_script(ann_then_bo_and_cy + " Alt-O", "test"));
  ASSERT_EQ(alt.size(), 2u);
  EXPECT_EQ(alt[1].key_bytes, all_bytes);
}

TEST(GamesInRun, ReplayingAGamesBytesStopsAtTheScreenItWasLeftAt) {
  const KeyScript keys = parse_key_script(ann_then_bo_and_cy, "test");
  std::vector<Grid> screens;  // the displayed screen at every wait of the whole run
  std::vector<std::size_t> read_at;
  replay_keys(keys, {nullptr, [&](const Game& game, std::size_t read, bool /*own*/) {
                       screens.push_back(read_grid(game.console().displayed()));
                       read_at.push_back(read);
                     }});
  const GameInRun first = games_in(keys).front();
  const KeyScript to_where_left = keys.first(first.key_bytes);
  Grid last;
  replay_keys(to_where_left, {nullptr, [&](const Game& game, std::size_t, bool) {
                                last = read_grid(game.console().displayed());
                              }});
  const auto esc_wait =
      std::find(read_at.begin(), read_at.end(), first.key_bytes) - read_at.begin();
  ASSERT_LT(static_cast<std::size_t>(esc_wait), screens.size());
  EXPECT_EQ(last, screens[static_cast<std::size_t>(esc_wait)]);
  // The Esc came while the second round's newspaper was shown.
  EXPECT_NE(last[12].find("The Leading Newspaper on the Streets"), std::string::npos);
}

// Where a run was left, as the game's own replay finds it: the key bytes
// read by its last key wait.
std::size_t replayed_left_at(const KeyScript& keys) {
  std::size_t left = 0;
  replay_keys(keys,
              {nullptr, [&left](const Game&, std::size_t read, bool) { left = read; }, false});
  return left;
}

TEST(WhereARunWasLeft, IsWhereTheReplayFindsIt) {
  // Each ends in its own way: the keys running out, in the middle of an
  // extended key, after a key of 0, at Ctrl-X or Alt-O, at an Esc that
  // restarts or one that leaves before the players are counted; then the
  // raw bytes, for keys that have no name.
  struct Ending {
    std::string keys;
    std::vector<std::uint8_t> bytes;
  };
  const std::vector<Ending> endings = {
      {"", {}},
      {" 5:k", {}},
      {"", {0x00}},
      {"", {0x00, 0x00}},
      {"", {0xE0}},
      {" Ctrl-X k k", {}},
      {" Alt-O k", {}},
      {" Esc", {}},
      {" Esc k k", {}},
      {" Esc Esc", {}},
      {" Esc k Esc", {}},
      {" Esc k k 1 Esc k", {}},
      {" Esc Ctrl-X", {}},
      {"", {0x00, 0x1B}},
      {" Esc", {0x00, 0x00, 0x1B, 'k'}},
      {" Esc k k 2", {0x00, 0x00}},
  };
  for (const Ending& ending : endings) {
    KeyScript keys = parse_key_script(ann_then_bo_and_cy + ending.keys, "test");
    for (const std::uint8_t byte : ending.bytes) keys.push_back({3, byte});
    EXPECT_EQ(left_at(keys), replayed_left_at(keys))
        << "ending:" << ending.keys << " and " << ending.bytes.size() << " bytes";
  }
}

TEST(WhereARunWasLeft, IsWhereTheReplayFindsItAtManyPointsOfTheGoldenGames) {
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(TD_TEST_DATA) + "/golden")) {
    if (entry.path().extension() != ".keys") continue;
    const KeyScript keys = load_key_script(entry.path().string());
    constexpr std::size_t points = 24;
    for (std::size_t point = 0; point <= points; ++point) {
      const KeyScript cut = keys.first(keys.size() * point / points);
      EXPECT_EQ(left_at(cut), replayed_left_at(cut))
          << entry.path().filename() << " cut at " << cut.size();
    }
  }
}

TEST(WhereARunWasLeft, AScriptToPlayOnFromHasTheKeysOfItsLastGame) {
  TempDir dir;
  const std::filesystem::path script = dir.path() / "two games.keys";
  std::ofstream(script) << ann_then_bo_and_cy << " Ctrl-X k\n";
  const FoundGame with_figures = last_game_of_script(script);
  const FoundGame to_play_on = script_to_continue(script);
  EXPECT_EQ(to_play_on.keys, with_figures.keys);
  EXPECT_EQ(to_play_on.saved.game.key_bytes, with_figures.saved.game.key_bytes);
  EXPECT_EQ(to_play_on.saved.name, with_figures.saved.name);
  EXPECT_EQ(to_play_on.saved.run(), with_figures.saved.run());
}

// After a winner the next game's opening screens still show the winner's
// game in the state: a run that ends there has no third game yet.
TEST(GamesInRun, AGameStartsWithItsOwnSetUp) {
  const KeyScript keys = load_key_script(std::string(TD_TEST_DATA) + "/golden/steady_play.keys");
  const std::vector<GameInRun> all = games_in(keys);
  ASSERT_GE(all.size(), 3u);
  const GameInRun& won = all[1];
  ASSERT_GE(won.players.back().total.thousands, 100) << "the second recorded game has a winner";
  const KeyScript cut = keys.first(all[2].first_byte + 1);
  const std::vector<GameInRun> before = games_in(cut);
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(before[1].key_bytes, won.key_bytes);
  EXPECT_EQ(before[1].rounds, won.rounds);
}

class History : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(History, ReadsBackTheKeysTheGameStartsAndWhatItContinues) {
  const auto path = dir.path() / "run.keys";
  {
    HistoryWriter writer(path, 1'700'000'000, HistoryWriter::Continued{"20231114-221320-77-2", 3});
    writer.add_game_start(1'700'000'000);
    for (const char* token : {"120:2", "0:\"A\"", "4:Enter", "0:Up"}) writer.add_key(token);
    writer.add_game_start(1'700'000'100);
    writer.add_key("9:Esc");
    EXPECT_FALSE(writer.failure());
  }
  const LoadedHistory history = load_history(path);
  EXPECT_FALSE(history.cut_off);
  EXPECT_EQ(history.keys,
            (KeyScript{{120, '2'}, {0, 'A'}, {4, 0x0D}, {0, 0x00}, {0, 0x48}, {9, 0x1B}}));
  EXPECT_EQ(history.game_starts, (std::vector<std::time_t>{1'700'000'000, 1'700'000'100}));
  ASSERT_TRUE(history.continued);
  EXPECT_EQ(history.continued->game, "20231114-221320-77-2");
  EXPECT_EQ(history.continued->key_bytes, 3u);
  // The file is a key script that --keys takes as it is.
  EXPECT_EQ(parse_key_script(read_file(path), "run.keys"), history.keys);
}

TEST_F(History, ALastLineWrittenInPartIsLeftOut) {
  const auto path = dir.path() / "cut.keys";
  {
    HistoryWriter writer(path, 1'700'000'000);
    writer.add_key("5:y");
  }
  std::ofstream(path, std::ios::app) << "12:0x1";  // the run ended inside this line
  const LoadedHistory history = load_history(path);
  EXPECT_TRUE(history.cut_off);
  EXPECT_EQ(history.keys, (KeyScript{{5, 'y'}}));
}

TEST_F(History, AFileThatCannotBeMadeStopsTheHistoryWithItsReason) {
  const auto path = dir.path() / "missing folder" / "run.keys";
  HistoryWriter writer(path, 1'700'000'000);
  writer.add_key("1:x");
  ASSERT_TRUE(writer.failure());
  EXPECT_EQ(*writer.failure(), "No such file or directory");
}

TEST_F(History, RunsAreListedNewestFirstAndOnlyTheNewestAreKept) {
  const SaveFolder folder(dir.path() / "saves");
  std::vector<std::filesystem::path> made;
  for (std::time_t started : {1'700'000'300, 1'700'000'100, 1'700'000'200}) {
    made.push_back(folder.new_run(started));
    std::ofstream(made.back()) << "# a run\nk k 1 \"A\" Enter y\n";
  }
  std::ofstream(folder.path() / "notes.txt") << "not a run\n";
  EXPECT_EQ(folder.runs(), (std::vector<std::filesystem::path>{made[0], made[2], made[1]}));
  EXPECT_EQ(std::filesystem::status(folder.path()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  folder.keep_newest(2);
  EXPECT_EQ(folder.runs(), (std::vector<std::filesystem::path>{made[0], made[2]}));
}

TEST_F(History, RunsNotReadWholeAreNotedAsValuesNewestFirst) {
  const SaveFolder folder(dir.path() / "saves");
  std::filesystem::create_directories(folder.path());
  const auto cut = folder.path() / "20200101-000002-1.keys";
  const auto unreadable = folder.path() / "20200101-000001-1.keys";
  const auto whole = folder.path() / "20200101-000000-1.keys";
  std::ofstream(cut) << ann_then_bo_and_cy << "\n12:0x1";
  std::ofstream(unreadable) << "k Foo\n";
  std::ofstream(whole) << ann_then_bo_and_cy << '\n';

  const FolderGames found = saved_games(folder);
  ASSERT_EQ(found.notes.size(), 2u);
  EXPECT_EQ(found.notes[0].kind, RunNote::Kind::cut_off);
  EXPECT_EQ(found.notes[0].run, cut);
  EXPECT_EQ(found.notes[1].kind, RunNote::Kind::unreadable);
  EXPECT_EQ(found.notes[1].run, unreadable);
  EXPECT_NE(found.notes[1].error.find("\"Foo\": not a key"), std::string::npos)
      << found.notes[1].error;
  // Both games of each readable run are listed; the unreadable run has none.
  ASSERT_EQ(found.games.size(), 4u);
  for (const SavedGame& saved : found.games) EXPECT_NE(saved.run(), unreadable);
}

TEST(SaveFolderPlace, FollowsTheStateHomeThenTheHome) {
  const ScopedVariable state_home("XDG_STATE_HOME");
  const ScopedVariable home_folder("HOME");
  const auto place = [&](const char* state, const char* home) {
    state_home.set(state);
    home_folder.set(home);
    const auto folder = SaveFolder::from_environment();
    return folder ? folder->path().string() : std::string("(none)");
  };
  EXPECT_EQ(place("/s", "/h"), "/s/tickertape-duel");
  EXPECT_EQ(place(nullptr, "/h"), "/h/.local/state/tickertape-duel");
  EXPECT_EQ(place("relative", "/h"), "/h/.local/state/tickertape-duel");
  EXPECT_EQ(place("", nullptr), "(none)");
}

// Every element closes in the order it opened.
void expect_well_formed(const std::string& xml) {
  std::vector<std::string> open;
  for (std::size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1)) {
    const std::size_t end = xml.find('>', at);
    ASSERT_NE(end, std::string::npos) << "a tag is not closed at " << at;
    const std::string tag = xml.substr(at + 1, end - at - 1);
    if (tag.empty() || tag.front() == '?' || tag.front() == '!' || tag.back() == '/') continue;
    const bool closing = tag.front() == '/';
    const std::string name =
        tag.substr(closing ? 1 : 0, tag.find_first_of(" \n/", 1) - (closing ? 1 : 0));
    if (!closing) {
      open.push_back(name);
      continue;
    }
    ASSERT_FALSE(open.empty()) << "</" << name << "> closes nothing";
    ASSERT_EQ(open.back(), name) << "</" << name << "> closes <" << open.back() << ">";
    open.pop_back();
  }
  EXPECT_TRUE(open.empty()) << "<" << open.back() << "> is never closed";
}

TEST(GameChartPicture, HasALinePerAreaAndPlayerAndEveryRoundsHeadline) {
  const KeyScript keys = parse_key_script(ann_then_bo_and_cy, "test");
  GameChart chart = chart_of(keys, games_in(keys).front());
  chart.title = "Ann & the computer";
  ASSERT_EQ(chart.rounds.size(), 3u);  // the start and two rounds
  EXPECT_EQ(chart.players, (std::vector<std::string>{"Ann", "Computer"}));
  EXPECT_EQ(chart.rounds[0].prices[0], dollars(0, 10, 0));
  EXPECT_EQ(chart.rounds[2].worth,
            (std::vector<MoneyAmount>{dollars(4, 975, 0), dollars(5, 894, 50)}));
  EXPECT_EQ(chart.rounds[1].headline, "RENTAL HOMES IN SHORT SUPPLY");  // every price up $1.00

  const std::string svg = chart_svg(chart);
  expect_well_formed(svg);
  const auto count = [&](const std::string& text) {
    std::size_t found = 0;
    for (auto at = svg.find(text); at != std::string::npos; at = svg.find(text, at + 1)) ++found;
    return found;
  };
  // A line of width 2 for every area and every player.
  EXPECT_EQ(count("stroke-width=\"2.0\""), static_cast<std::size_t>(area_count) + 2);
  EXPECT_EQ(count("<title>Round "), 2u);
  EXPECT_NE(svg.find("<title>Round 1: RENTAL HOMES IN SHORT SUPPLY</title>"), std::string::npos);
  for (const char* name : {"Metals", "Industrials", "Ann", "Computer", "Ann &amp; the computer"}) {
    EXPECT_NE(svg.find(std::string(">") + name + "<"), std::string::npos) << name;
  }
  EXPECT_EQ(svg.find("href"), std::string::npos) << "the picture needs nothing from outside";
}

}  // namespace
}  // namespace td::testing
