// SPDX-License-Identifier: GPL-3.0-or-later
// Whole games through the real binary on key scripts whose poll counts fix
// the headlines and dividends, checked screen by screen against values
// worked out by hand; and one long game that reaches a winner and restarts.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "game/run_game.hpp"
#include "support/round_harness.hpp"
#include "support/run_game.hpp"

namespace td::testing {
namespace {

using Lines = std::vector<std::string>;

// An 80-column row with the given texts at their columns.
std::string row_of(std::initializer_list<std::pair<int, std::string>> parts) {
  std::string row(80, ' ');
  for (const auto& [col, text] : parts)
    row.replace(static_cast<std::size_t>(col), text.size(), text);
  return row;
}

std::string trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// One human, Ann, and the computer, three rounds.
// Polls: the opening key is read at poll 1, so the game's first headline is
// 1 (Metals +2.50, Transportation and Industrials +0.25, the other areas
// down, cut to 0.25 at $10.00) with the bear (dividend row 1). Every key
// but the two H's is read at the first poll of its wait.
// Round 1: Ann buys 100 Utilities; H at poll 27: headline 27 (all +1.00),
// dividends of row 2 on Bonds (0.75) and Industrials (1.25).
// Round 2: Ann sells the 100 Utilities at $9.75; H at poll 40: headline 5,
// dividends of row 0 on Utilities (0.25) and Housing Market (1.00).
// Round 3: Ann holds.
const char* const three_rounds =
    "k k 1 \"Ann\" Enter y\n"
    "k k b 3 \"100\" Enter 10:h k k\n"
    "k k s 3 \"100\" Enter 2:h k k\n"
    "k k h\n";

class ThreeRounds : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    run_ = new GameRun(run_headless(*dir_, three_rounds));
  }
  static void TearDownTestSuite() {
    delete run_;
    delete dir_;
  }
  static Lines screen(int n) { return run_->screen_text(n); }
  static TempDir* dir_;
  static GameRun* run_;
};
TempDir* ThreeRounds::dir_ = nullptr;
GameRun* ThreeRounds::run_ = nullptr;

TEST_F(ThreeRounds, EndsWhenTheScriptRunsOutAfterTheThirdSession) {
  EXPECT_EQ(run_->status, 0);
  EXPECT_TRUE(run_->has_screen(33));
  EXPECT_FALSE(run_->has_screen(34));
  ASSERT_GE(run_->trace.size(), 2u);
  EXPECT_EQ(run_->trace[run_->trace.size() - 2], "end");
}

TEST_F(ThreeRounds, SecondRoundTraceHasEveryPageShowAndBell) {
  const auto start = std::find(run_->trace.begin(), run_->trace.end(), "wait 19");
  ASSERT_NE(start, run_->trace.end());
  const Lines expected = {
      "wait 19",
      "key 6B",
      "show 1",
      "bell",  // the newspaper's key shows the scoreboard
      "wait 20",
      "key 6B",
      "show 0",
      "bell",  // the first key shows the portfolio
      "wait 21",
      "key 73",
      "wait 22",
      "key 33",
      "wait 23",
      "key 31",
      "wait 24",
      "key 30",
      "wait 25",
      "key 30",
      "wait 26",
      "key 0D",
      "bell",  // S 3 100 Enter, the prompt
               // again
      "wait 27",
      "key 68",
      "show 0",
      "bell",  // H; the computer trades
      "wait 28",
      "key 6B",
      "show 1",
      "bell",  // the session is shown
      "wait 29",
      "key 6B",
      "show 0",
      "bell",  // the newspaper is shown
      "wait 30",
  };
  EXPECT_EQ(Lines(start, start + static_cast<long>(expected.size())), expected);
}

TEST_F(ThreeRounds, ScoreboardsShowTheValuesOfEachSession) {
  struct Board {
    int wait;
    std::string ann_line;
    std::string computer_line;
  };
  const Board boards[] = {
      {9, row_of({{9, "Ann"}, {34, "       0"}, {46, "    5000.00"}, {60, "    5000.00"}}),
       row_of({{9, "Computer"}, {34, "       0"}, {46, "    5000.00"}, {60, "    5000.00"}})},
      // Ann: 100 Utilities at $9.75. Computer: 70 Metals at $12.50, 70 each of
      // Oil, Utilities, Bonds, Housing Market at $9.75, 70 Transportation and
      // 80 Industrials at $10.25 = $5,142.50; cash 52.50 + 100.00 dividends.
      {20, row_of({{9, "Ann"}, {34, "     975"}, {46, "    4000.00"}, {60, "    4975.00"}}),
       row_of({{9, "Computer"}, {34, "    5142"}, {46, "     152.50"}, {60, "    5295.00"}})},
      // Every price up $1.00; the computer bought 12 Metals for $150.00 and
      // got 17.50 + 70.00 of dividends.
      {31, row_of({{9, "Ann"}, {34, "       0"}, {46, "    4975.00"}, {60, "    4975.00"}}),
       row_of({{9, "Computer"}, {34, "    5804"}, {46, "      90.00"}, {60, "    5894.50"}})},
  };
  for (const Board& b : boards) {
    const Lines s = screen(b.wait);
    ASSERT_EQ(s.size(), 25u) << b.wait;
    EXPECT_EQ(s[3], row_of({{33, "PLAYER SCORES"}})) << b.wait;
    EXPECT_EQ(s[7], b.ann_line) << b.wait;
    EXPECT_EQ(s[9], b.computer_line) << b.wait;
    EXPECT_EQ(s[23], row_of({{34, "Press any key to proceed with game."}})) << b.wait;
  }
}

TEST_F(ThreeRounds, PortfoliosShowHoldingsValuesAndTheComputersTrades) {
  struct Portfolio {
    int wait;
    std::string name;
    std::vector<std::string> areas;  // rows 7-13, columns 15-65
    std::string market_value, cash;
    std::vector<std::string> trades;  // from row 16, column 42
  };
  const auto area_rows = [](std::vector<std::string> prices, std::vector<std::string> shares,
                            std::vector<std::string> values) {
    const char* names[] = {"1. Metals",         "2. Oil",   "3. Utilities",
                           "4. Transportation", "5. Bonds", "6. Housing Market",
                           "7. Industrials"};
    std::vector<std::string> rows;
    for (std::size_t k = 0; k < 7; ++k) {
      std::string row(51, ' ');
      row.replace(16, 11, prices[k]);
      // The longest names reach the price field's first (blank) column.
      row.replace(0, std::string(names[k]).size(), names[k]);
      row.replace(30, 8, shares[k]);
      row.replace(40, 11, values[k]);
      rows.push_back(row);
    }
    return rows;
  };
  const std::vector<std::string> first_prices(7, "      10.00");
  const std::vector<std::string> second_prices = {"      12.50", "       9.75", "       9.75",
                                                  "      10.25", "       9.75", "       9.75",
                                                  "      10.25"};
  const std::vector<std::string> third_prices = {"      13.50", "      10.75", "      10.75",
                                                 "      11.25", "      10.75", "      10.75",
                                                 "      11.25"};
  const std::vector<std::string> nothing(7, "       0");
  const std::vector<std::string> no_value(7, "       0.00");
  const Portfolio portfolios[] = {
      {16,
       "Ann",
       area_rows(
           first_prices,
           {"       0", "       0", "     100", "       0", "       0", "       0", "       0"},
           {"       0.00", "       0.00", "    1000.00", "       0.00", "       0.00",
            "       0.00", "       0.00"}),
       "    1000.00",
       "    4000.00",
       {}},
      {17,
       "Computer",
       area_rows(
           first_prices,
           {"      70", "      70", "      70", "      70", "      70", "      70", "      80"},
           {"     700.00", "     700.00", "     700.00", "     700.00", "     700.00",
            "     700.00", "     800.00"}),
       "    5000.00",
       "       0.00",
       {"BUY ==>    70 shares Metals", "BUY ==>    70 shares Oil", "BUY ==>    70 shares Utilities",
        "BUY ==>    70 shares Transportation", "BUY ==>    70 shares Bonds",
        "BUY ==>    70 shares Housing Market", "BUY ==>    80 shares Industrials"}},
      {21,
       "Ann",
       area_rows(
           second_prices,
           {"       0", "       0", "     100", "       0", "       0", "       0", "       0"},
           {"       0.00", "       0.00", "     975.00", "       0.00", "       0.00",
            "       0.00", "       0.00"}),
       "     975.00",
       "    4000.00",
       {}},
      {27, "Ann", area_rows(second_prices, nothing, no_value), "       0.00", "    4975.00", {}},
      // All areas rise $1.00: the best is Metals, the second Oil; $152.50
      // buys 12 Metals at $12.50 and the $2.50 left buys nothing more.
      {28,
       "Computer",
       area_rows(
           second_prices,
           {"      82", "      70", "      70", "      70", "      70", "      70", "      80"},
           {"    1025.00", "     682.50", "     682.50", "     717.50", "     682.50",
            "     682.50", "     820.00"}),
       "    5292.50",
       "       2.50",
       {"BUY ==>    12 shares Metals"}},
      // Headline 5: Metals, Transportation and Industrials fall $1.00 (the
      // first of them, Metals, is sold: 82 x $13.50), the others below $11.00
      // fall $0.25; Oil alone rises: $1,197.00 buys 111 at $10.75.
      {33,
       "Computer",
       area_rows(
           third_prices,
           {"       0", "     181", "      70", "      70", "      70", "      70", "      80"},
           {"       0.00", "    1945.75", "     752.50", "     787.50", "     752.50",
            "     752.50", "     900.00"}),
       "    5890.75",
       "       3.75",
       {"SELL =>    82 shares Metals", "BUY ==>   111 shares Oil"}},
  };
  for (const Portfolio& p : portfolios) {
    const Lines s = screen(p.wait);
    ASSERT_EQ(s.size(), 25u) << p.wait;
    EXPECT_EQ(s[3], row_of({{28, "PORTFOLIO FOR - " + p.name}})) << p.wait;
    EXPECT_EQ(s[5], row_of({{15, "MARKET AREA           PRICE      SHARES       VALUE"}}))
        << p.wait;
    for (std::size_t k = 0; k < 7; ++k) {
      EXPECT_EQ(s[7 + k], row_of({{15, p.areas[k]}})) << p.wait << " area " << k + 1;
    }
    EXPECT_EQ(s[16].substr(0, 42),
              row_of({{15, "Market Value:"}, {29, p.market_value}}).substr(0, 42))
        << p.wait;
    EXPECT_EQ(s[17].substr(0, 42), row_of({{15, "Cash on Hand:"}, {29, p.cash}}).substr(0, 42))
        << p.wait;
    for (int row = 16; row <= 22; ++row) {
      const std::size_t k = static_cast<std::size_t>(row - 16);
      EXPECT_EQ(trimmed(s[static_cast<std::size_t>(row)].substr(42)),
                k < p.trades.size() ? p.trades[k] : "")
          << p.wait << " row " << row;
    }
    if (p.name == "Ann") {
      EXPECT_EQ(s[19], row_of({{15, "BUY/SELL/HOLD (B/S/H)?"}})) << p.wait;
    } else {
      EXPECT_EQ(s[23], row_of({{34, "Press any key to proceed with game."}})) << p.wait;
    }
  }
}

TEST_F(ThreeRounds, SessionsPayListAndMove) {
  struct Session {
    int wait;
    std::vector<std::string> listing;  // rows 2-16, columns 0-47
  };
  const Session sessions[] = {
      {18,
       {"                               THE MARKET SESSION", " DIVIDENDS:", "    Bonds - 0.75",
        "    Industrials - 1.25", "", " MARKET GAINERS:", "    Metals - UP 2.50",
        "    Transportation - UP 0.25", "    Industrials - UP 0.25", "",
        " MARKET LOSERS:", "    Oil - DOWN 0.25", "    Utilities - DOWN 0.25",
        "    Bonds - DOWN 0.25", "    Housing Market - DOWN 0.25"}},
      {29,
       {"                               THE MARKET SESSION", " DIVIDENDS:", "    Utilities - 0.25",
        "    Housing Market - 1.00", "", " MARKET GAINERS:", "    Metals - UP 1.00",
        "    Oil - UP 1.00", "    Utilities - UP 1.00", "    Transportation - UP 1.00",
        "    Bonds - UP 1.00", "    Housing Market - UP 1.00", "    Industrials - UP 1.00", "",
        " MARKET LOSERS:"}},
  };
  for (const Session& session : sessions) {
    const Lines s = screen(session.wait);
    ASSERT_EQ(s.size(), 25u) << session.wait;
    for (int row = 1; row <= 22; ++row) {
      const std::size_t k = static_cast<std::size_t>(row - 2);
      const std::string expected = row >= 2 && k < session.listing.size() ? session.listing[k] : "";
      const std::size_t width = row >= 7 ? 48 : 80;  // the figure stands to the right
      EXPECT_EQ(trimmed(s[static_cast<std::size_t>(row)].substr(0, width)), expected)
          << session.wait << " row " << row;
    }
    EXPECT_EQ(s[23], row_of({{34, "Press any key to proceed with game."}})) << session.wait;
  }
}

TEST_F(ThreeRounds, NewspapersAnnounceTheNextSessionsHeadline) {
  struct Paper {
    int wait;
    std::string headline_measure;  // row 17, columns 20-59
  };
  const Paper papers[] = {
      {19, "      RENTAL HOMES IN SHORT SUPPLY      "},
      {30, "    UNREST AGAIN IN THE MIDDLE EAST     "},
  };
  for (const Paper& p : papers) {
    const Lines s = screen(p.wait);
    ASSERT_EQ(s.size(), 25u) << p.wait;
    EXPECT_EQ(s[12].substr(20, 40), "  The Leading Newspaper on the Streets  ") << p.wait;
    EXPECT_EQ(s[15].substr(20, 40), "        Home Owned and Operated         ") << p.wait;
    EXPECT_EQ(s[17].substr(20, 40), p.headline_measure) << p.wait;
    EXPECT_EQ(s[24], row_of({{3, "Press any key to proceed with game."}})) << p.wait;
  }
}

// Two players without the computer: the second player's name replaces a
// longer first name, refusals come up on the error line through the binary,
// and a player who holds shares is paid the dividend. The opening key at
// poll 5 makes the first headline 5 (only Oil rises, $2.00) with the bear;
// Bo's H at poll 69 picks headline 34 (row 4 on Industrials 2.25 and
// Transportation 2.25).
TEST(WholeGame, TwoPlayersTradeWithRefusalsAndDividends) {
  TempDir dir;
  const GameRun run = run_headless(dir,
                                   "4:k k 2 \"Alexandra\" Enter \"Bo\" Enter n\n"
                                   "k k b 7 \"600\" Enter Backspace Backspace Backspace \"40\" "
                                   "Enter h\n"
                                   "s 4 1 Enter Backspace 0 Enter 25:h k k k\n");
  EXPECT_EQ(run.status, 0);
  // Waits: 0-16 start-up and set-up, 17 the set-up shown, 18 the
  // scoreboard, 19-31 Alexandra's turn, 32-39 Bo's.
  const Lines refusal = run.screen_text(25);  // 600 refused
  EXPECT_EQ(trimmed(refusal[1]), "You do not have enough money! - Backspace & TRY AGAIN.");
  EXPECT_EQ(refusal[22], row_of({{15, "Enter # of shares to BUY (Maximum is 500):   600"}}));
  const Lines after_buy = run.screen_text(31);  // Alexandra's prompt again
  EXPECT_EQ(after_buy[13], row_of({{15, "7. Industrials        10.00         40       400.00"}}));
  EXPECT_EQ(after_buy[17].substr(0, 42), row_of({{15, "Cash on Hand:     4600.00"}}).substr(0, 42));
  const Lines bo = run.screen_text(32);
  EXPECT_EQ(bo[3], row_of({{28, "PORTFOLIO FOR - Bo"}}));
  EXPECT_EQ(bo[13], row_of({{15, "7. Industrials        10.00          0         0.00"}}));
  const Lines no_shares = run.screen_text(36);
  EXPECT_EQ(trimmed(no_shares[1]), "You do not have that many shares! - Backspace & TRY AGAIN.");
  EXPECT_EQ(no_shares[22], row_of({{15, "Enter # of shares to SELL:   1"}}));
  // Session: Industrials pays 40 x 2.25 = 90.00 to Alexandra; every drop at
  // $10.00 is $0.25.
  const Lines session = run.screen_text(41);
  EXPECT_EQ(trimmed(session[4]), "    Industrials - 2.25");
  EXPECT_EQ(trimmed(session[5]), "    Transportation - 2.25");
  EXPECT_EQ(trimmed(session[8].substr(0, 48)), "    Oil - UP 2.00");
  EXPECT_EQ(trimmed(session[10].substr(0, 48)), " MARKET LOSERS:");
  EXPECT_EQ(trimmed(session[11].substr(0, 48)), "    Metals - DOWN 0.25");
  EXPECT_EQ(trimmed(session[16].substr(0, 48)), "    Industrials - DOWN 0.25");
  const Lines paper = run.screen_text(42);
  EXPECT_EQ(paper[17].substr(20, 40), "     FEDERAL DEFICIT FINALLY FALLS      ");
  // Alexandra: 40 Industrials at $9.75 = 390; cash 4600 + 90 = 4690.00.
  const Lines board = run.screen_text(43);
  EXPECT_EQ(board[7],
            row_of({{9, "Alexandra"}, {34, "     390"}, {46, "    4690.00"}, {60, "    5080.00"}}));
  EXPECT_EQ(board[9],
            row_of({{9, "Bo"}, {34, "       0"}, {46, "    5000.00"}, {60, "    5000.00"}}));
}

// One human who always holds while the computer trades. Every round takes
// 35 polls, so every session after the first picks the same headline 15
// (Metals and Oil up $1.00, the rest down) with dividends of row 0 on
// Industrials and Utilities (0.25 each) and the bear. The computer grows
// rich on it over some two hundred rounds, is announced, and the program
// starts again from its opening screen.
std::string long_game_script(int rounds) {
  std::string script = "9:k k 1 \"Hal\" Enter y\n";
  for (int round = 0; round < rounds; ++round) script += "k k 30:h k k\n";
  return script;
}

TEST(WholeGame, LongGameReachesAWinnerAndRestarts) {
  TempDir dir;
  const GameRun run = run_binary(
      dir, {"--headless", "--keys", dir.write("keys.txt", long_game_script(260)).string(),
            "--trace", (dir.path() / "trace.txt").string()});
  EXPECT_EQ(run.status, 0);
  std::ifstream trace_file(dir.path() / "trace.txt");
  Lines trace;
  for (std::string line; std::getline(trace_file, line);) trace.push_back(line);
  const auto restart = std::find(trace.begin() + 1, trace.end(), "mode 10");
  ASSERT_NE(restart, trace.end());
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "mode 10"), 2);
  // The announcement: the newspaper's key shows the scoreboard without a
  // bell, and the next key restarts at the opening screen.
  const auto at_restart = restart - trace.begin();
  ASSERT_GE(at_restart, 5);
  EXPECT_EQ(Lines(restart - 5, restart + 3),
            (Lines{(restart - 5)[0], "key 6B", "show 1", (restart - 2)[0], "key 6B", "mode 10",
                   "bell", (restart + 2)[0]}));
  EXPECT_EQ((restart - 5)->substr(0, 5), "wait ");
  EXPECT_EQ((restart - 2)->substr(0, 5), "wait ");
  const long rounds =
      std::count(trace.begin(), restart, "show 1") - 1;  // one per round, less the title
  EXPECT_GT(rounds, 100);
  EXPECT_EQ(trace.back(), "exit 0");
}

// The same game in-process, reading only the rows that matter at each wait.
class LongGameLog : public GameEvents {
 public:
  std::vector<std::string> session_dividends;
  std::vector<std::string> session_gainers;
  std::vector<std::string> headlines;
  std::vector<std::string> winner_lines;
  int waits = 0;
  void wait_started(unsigned long /*n*/, const VideoPage& page) override {
    ++waits;
    const TextGridReader& reader = grid_reader();
    if (reader.read_cell(page, 2, 31).character == 'T' &&
        reader.read_cell(page, 3, 1).character == 'D') {
      session_dividends.push_back(trimmed(read_row(page, 4)) + "|" + trimmed(read_row(page, 5)));
      session_gainers.push_back(trimmed(read_row(page, 8).substr(0, 48)) + "|" +
                                trimmed(read_row(page, 9).substr(0, 48)));
    } else if (reader.read_cell(page, 12, 22).character == 'T') {
      headlines.push_back(read_row(page, 17).substr(20, 40));
    } else if (reader.read_cell(page, 22, 11).character == 'C') {
      winner_lines.push_back(read_row(page, 22));
    }
  }
};

TEST(WholeGame, LongGameSessionsAndPapersRepeatTheirHeadline) {
  HeadlessPlatform headless;
  ScriptedKeys keys(headless, parse_key_script(long_game_script(260), "long"));
  LongGameLog log;
  const RunEnd end = run_game(keys, &log);
  EXPECT_EQ(end.reason, RunEnd::Reason::script_ended);
  ASSERT_GT(log.session_dividends.size(), 100u);
  // The first session runs on the game's first headline (the opening key's
  // poll 10: headline 10), every later one on headline 15.
  for (std::size_t k = 1; k < log.session_dividends.size(); ++k) {
    EXPECT_EQ(log.session_dividends[k], "    Industrials - 0.25|    Utilities - 0.25") << k;
    EXPECT_EQ(log.session_gainers[k], "    Metals - UP 1.00|    Oil - UP 1.00") << k;
  }
  for (const std::string& headline : log.headlines) {
    EXPECT_EQ(headline, "   PRICE OF OIL SOARS - CONGRESS MAD    ");
  }
  ASSERT_EQ(log.winner_lines.size(), 1u);
  EXPECT_EQ(log.winner_lines[0], row_of({{11, "Congratulations to: Computer"}}));
  EXPECT_EQ(log.session_dividends.size(), log.headlines.size());
}

}  // namespace
}  // namespace td::testing
