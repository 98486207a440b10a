// The portfolio phase and the buy/sell dialogue: limits, refusals and their
// messages, the typed field, and the screen that the players see.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/round_harness.hpp"

namespace td::testing {
namespace {

constexpr int utilities = 3;

// The error lines shown during a run: row 1 of every wait that shows one.
std::vector<std::string> error_lines(const WaitLog& log) {
  std::vector<std::string> lines;
  for (std::string row : log.error_rows) {
    row.erase(row.find_last_not_of(' ') + 1);
    if (!row.empty()) lines.push_back(row);
  }
  return lines;
}

const std::string illegal = "Illegal number - - TRY AGAIN !!!";
const std::string no_money = "You do not have enough money! - Backspace & TRY AGAIN.";
const std::string no_shares = "You do not have that many shares! - Backspace & TRY AGAIN.";

// --- the limits --------------------------------------------------------------

struct MaximumCase {
  MoneyAmount cash;
  MoneyAmount price;
  std::uint16_t limit;
  std::string prompt;
};

TEST(Portfolio, MaximumBuyableIsCashOverPriceCappedAndWrittenIntoThePrompt) {
  const std::string base = "Enter # of shares to BUY (Maximum is ";
  const MaximumCase cases[] = {
      {{5, 0, 0}, {0, 10, 0}, 500, base + "500):  "},
      {{72, 345, 67}, {0, 20, 0}, 2517, base + "2517):  "},  // counts $50,345.67
      {{5, 0, 0}, {0, 1, 0}, 5000, base + "5000):  "},
      {{60, 0, 0}, {0, 0, 1}, 5000, base + "5000):  "},
      {{0, 3, 0}, {0, 10, 0}, 0, base + "0):  "},
      {{0, 3, 0}, {0, 0, 75}, 4, base + "4):  "},
      {{0, 9, 99}, {0, 10, 0}, 0, base + "0):  "},
      {{0, 10, 0}, {0, 10, 0}, 1, base + "1):  "},
      {{50, 999, 99}, {0, 10, 0}, 5000, base + "5000):  "},
      {{1, 234, 56}, {0, 12, 34}, 100, base + "100):  "},  // 123456 / 1234 = 100.04
  };
  for (const MaximumCase& c : cases) {
    RoundHarness h;
    h.new_game(1, 'N');
    h.game.state.cash[0] = c.cash;
    h.game.state.prices[utilities - 1] = c.price;
    h.game.selected_area = utilities;
    // A longer text left from an earlier purchase must not show through.
    h.game.state.cash[2] = {5, 0, 0};
    h.game.current_player = 2;
    h.game.compute_max_buyable();
    h.game.current_player = 0;
    h.game.compute_max_buyable();
    EXPECT_EQ(h.game.share_limit, c.limit) << c.prompt;
    EXPECT_EQ(h.game.screen.messages.text(32), c.prompt);
    EXPECT_EQ(h.game.screen.messages.length(32), c.prompt.size());
  }
}

struct SellLimitCase {
  Holding held;
  std::uint16_t limit;
};

TEST(Portfolio, SellLimitIsTheHoldingSaturatingAtSixteenBits) {
  const SellLimitCase cases[] = {
      {{0, 0, 0}, 0},        {{0, 70, 0}, 70},         {{1, 200, 0}, 1200},
      {{65, 535, 0}, 65535}, {{65, 536, 0}, 65535},  // would wrap to 0
      {{70, 0, 0}, 65535},   {{65535, 999, 0}, 65535},
  };
  for (const SellLimitCase& c : cases) {
    RoundHarness h;
    h.new_game(2, 'N');
    h.game.current_player = 1;
    h.game.selected_area = 5;
    h.game.state.holdings[1][4] = c.held;
    h.game.load_sell_limit();
    EXPECT_EQ(h.game.share_limit, c.limit) << c.held.thousands << "," << c.held.units;
  }
}

// --- whole dialogues ---------------------------------------------------------

struct DialogueCase {
  const char* name;
  char action;  // 'B' or 'S'
  MoneyAmount cash;
  Holding held;  // in Utilities, priced at $10.00 unless said
  MoneyAmount price;
  std::string keys;
  Holding held_after;
  MoneyAmount cash_after;
  std::vector<std::string> errors;
};

TEST(Portfolio, DialoguesTradeOrRefuseWithTheRightMessage) {
  const MoneyAmount ten{0, 10, 0};
  const MoneyAmount five_k{5, 0, 0};
  const DialogueCase cases[] = {
      {"buy 70", 'B', five_k, {}, ten, "3 \"70\" Enter", {0, 70, 0}, {4, 300, 0}, {}},
      {"501 refused, then the maximum 500",
       'B',
       five_k,
       {},
       ten,
       "3 \"501\" Enter Backspace Backspace \"00\" Enter",
       {0, 500, 0},
       {0, 0, 0},
       {no_money}},
      {"00010 refused, 0010 is 10",
       'B',
       five_k,
       {},
       ten,
       "3 \"00010\" Enter Backspace Backspace Backspace Backspace Backspace \"0010\" Enter",
       {0, 10, 0},
       {4, 900, 0},
       {no_money}},
      {"spaces are ignored",
       'B',
       five_k,
       {},
       ten,
       "3 1 Space 2 Enter",
       {0, 12, 0},
       {4, 880, 0},
       {}},
      {"backspace on an empty field does nothing",
       'B',
       five_k,
       {},
       ten,
       "3 Backspace Backspace 4 Backspace 5 Enter",
       {0, 5, 0},
       {4, 950, 0},
       {}},
      {"a digit after the refusal is appended",
       'B',
       five_k,
       {},
       ten,
       "3 \"600\" Enter 7 Enter Backspace Backspace Backspace Backspace 5 Enter",
       {0, 5, 0},
       {4, 950, 0},
       {no_money, no_money}},
      {"area 9 refused, the 3 that dismisses it is taken",
       'B',
       five_k,
       {},
       ten,
       "9 3 1 Enter",
       {0, 1, 0},
       {4, 990, 0},
       {illegal}},
      {"area keys 0 and 8 refused",
       'B',
       five_k,
       {},
       ten,
       "0 8 3 1 Enter",
       {0, 1, 0},
       {4, 990, 0},
       {illegal, illegal}},
      {"a letter in the quantity, dismissed by a digit",
       'B',
       five_k,
       {},
       ten,
       "3 x 5 Enter",
       {0, 5, 0},
       {4, 950, 0},
       {illegal}},
      {"Enter on an empty field completes with nothing",
       'B',
       five_k,
       {},
       ten,
       "3 Enter",
       {},
       five_k,
       {}},
      {"less cash than a share: only 0 completes",
       'B',
       {0, 3, 0},
       {},
       ten,
       "3 1 Enter Backspace 0 Enter",
       {},
       {0, 3, 0},
       {no_money}},
      {"buying adds to a holding and carries into thousands",
       'B',
       five_k,
       {0, 990, 0},
       {0, 1, 0},
       "3 \"15\" Enter",
       {1, 5, 0},
       {4, 985, 0},
       {}},
      {"buy at a price with cents",
       'B',
       five_k,
       {},
       {0, 12, 34},
       "3 \"333\" Enter",
       {0, 333, 0},
       {0, 890, 78},
       {}},
      {"digits past the tenth are ignored",
       'B',
       five_k,
       {},
       ten,
       "3 \"123456789012\" Enter Backspace Backspace Backspace Backspace Backspace Backspace "
       "Backspace Backspace Backspace Backspace 7 Enter",
       {0, 7, 0},
       {4, 930, 0},
       {no_money}},
      {"sell 20 of 70",
       'S',
       five_k,
       {0, 70, 0},
       ten,
       "3 \"20\" Enter",
       {0, 50, 0},
       {5, 200, 0},
       {}},
      {"sell all", 'S', five_k, {0, 70, 0}, ten, "3 \"70\" Enter", {}, {5, 700, 0}, {}},
      {"sell in an empty area: only 0 completes",
       'S',
       five_k,
       {},
       ten,
       "3 1 Enter Backspace 0 Enter",
       {},
       five_k,
       {no_shares}},
      {"sell more than held, then fewer",
       'S',
       five_k,
       {1, 200, 0},
       ten,
       "3 \"1201\" Enter Backspace Enter",
       {1, 80, 0},
       {6, 200, 0},
       {no_shares}},
      {"five digits refused when selling too",
       'S',
       five_k,
       {1, 200, 0},
       ten,
       "3 \"00001\" Enter Backspace Enter",
       {1, 200, 0},
       five_k,
       {no_shares}},
      {"sell from 65,536 shares",
       'S',
       five_k,
       {65, 536, 0},
       ten,
       "3 \"9999\" Enter",
       {55, 537, 0},
       {104, 990, 0},
       {}},
      {"sell from 65,535,999 shares",
       'S',
       five_k,
       {65535, 999, 0},
       {0, 0, 1},
       "3 \"1000\" Enter",
       {65534, 999, 0},
       {5, 10, 0},
       {}},
      {"area key in the sell dialogue",
       'S',
       five_k,
       {0, 70, 0},
       ten,
       "a 3 1 Enter",
       {0, 69, 0},
       {5, 10, 0},
       {illegal}},
  };
  for (const DialogueCase& c : cases) {
    RoundHarness h(c.keys);
    h.new_game(1, 'N');
    h.game.state.cash[0] = c.cash;
    h.game.state.holdings[0][utilities - 1] = c.held;
    h.game.state.prices[utilities - 1] = c.price;
    h.game.action_letter = static_cast<std::uint8_t>(c.action);
    h.game.screen.draw_plain_background();
    h.game.screen.text_colour = colour::black;
    const bool done =
        h.run([&](Game& g) { c.action == 'B' ? g.buy_dialogue() : g.sell_dialogue(); });
    ASSERT_TRUE(done) << c.name;
    EXPECT_EQ(h.game.state.holdings[0][utilities - 1], c.held_after) << c.name;
    EXPECT_EQ(h.game.state.cash[0], c.cash_after) << c.name;
    EXPECT_EQ(error_lines(h.log), c.errors) << c.name;
    EXPECT_EQ(h.log.bells, static_cast<int>(c.errors.size())) << c.name;
    EXPECT_EQ(h.game.screen.text_colour, colour::black) << c.name;
    // No other area and no other slot changes.
    for (int area = 1; area <= area_count; ++area) {
      if (area != utilities) {
        EXPECT_EQ(h.game.state.holdings[0][area - 1], Holding{}) << c.name;
      }
    }
    EXPECT_EQ(h.game.state.cash[1], (MoneyAmount{5, 0, 0})) << c.name;
  }
}

// --- the typed field on the screen -------------------------------------------

struct FieldCase {
  const char* name;
  char action;
  MoneyAmount cash;
  std::string keys;           // ends while the dialogue waits
  int area_col;               // where the area digit stands
  std::string quantity_line;  // row 22 from column 15
};

TEST(Portfolio, TypedFieldStandsRightAfterThePrompt) {
  const FieldCase cases[] = {
      {"buy, three-digit maximum",
       'B',
       {5, 0, 0},
       "3 \"500\"",
       54,
       "Enter # of shares to BUY (Maximum is 500):   500"},
      {"buy, four-digit maximum",
       'B',
       {72, 345, 67},
       "3 \"42\"",
       54,
       "Enter # of shares to BUY (Maximum is 2517):   42"},
      {"buy, maximum 0", 'B', {0, 3, 0}, "3 0", 54, "Enter # of shares to BUY (Maximum is 0):   0"},
      {"sell", 'S', {5, 0, 0}, "3 \"12\"", 55, "Enter # of shares to SELL:   12"},
      {"spaces are not shown",
       'S',
       {5, 0, 0},
       "3 1 Space Space 2",
       55,
       "Enter # of shares to SELL:   12"},
      {"backspace erases the rightmost digit",
       'S',
       {5, 0, 0},
       "3 \"123\" Backspace",
       55,
       "Enter # of shares to SELL:   12"},
      {"the next digit takes the erased cell",
       'S',
       {5, 0, 0},
       "3 \"123\" Backspace 9",
       55,
       "Enter # of shares to SELL:   129"},
      {"only ten digits are shown",
       'S',
       {5, 0, 0},
       "3 \"123456789012\"",
       55,
       "Enter # of shares to SELL:   1234567890"},
      {"digits stay after a refusal",
       'S',
       {5, 0, 0},
       "3 \"99\" Enter Backspace",
       55,
       "Enter # of shares to SELL:   9"},
  };
  for (const FieldCase& c : cases) {
    RoundHarness h(c.keys);
    h.new_game(1, 'N');
    h.game.state.cash[0] = c.cash;
    h.game.state.prices[utilities - 1] = {0, 20, 0};
    if (c.cash == MoneyAmount{5, 0, 0}) h.game.state.prices[utilities - 1] = {0, 10, 0};
    h.game.action_letter = static_cast<std::uint8_t>(c.action);
    h.game.screen.draw_plain_background();
    h.game.screen.text_colour = colour::black;
    ASSERT_FALSE(h.run([&](Game& g) { c.action == 'B' ? g.buy_dialogue() : g.sell_dialogue(); }))
        << c.name;
    const Grid grid = h.displayed();
    EXPECT_EQ(at(grid, 21, c.area_col, 1), "3") << c.name;
    EXPECT_EQ(at(grid, 21, c.area_col + 1, 10), std::string(10, ' ')) << c.name;
    EXPECT_EQ(at(grid, 22, 0, 15), std::string(15, ' ')) << c.name;
    const std::string rest = grid[22].substr(15);
    EXPECT_EQ(rest.substr(0, c.quantity_line.size()), c.quantity_line) << c.name;
    EXPECT_EQ(rest.find_first_not_of(' ', c.quantity_line.size()), std::string::npos) << c.name;
  }
}

TEST(Portfolio, DigitsPastTheTenthAreNeitherStoredNorEchoed) {
  RoundHarness h("3 \"1234567890123456\"");
  h.new_game(1, 'N');
  h.game.action_letter = 'S';
  h.game.screen.text_colour = colour::black;
  ASSERT_FALSE(h.run([](Game& g) { g.sell_dialogue(); }));
  EXPECT_EQ(h.game.digit_count, 10);
  EXPECT_EQ(std::string(h.game.digit_buffer.data(), 10), "1234567890");
  EXPECT_EQ(h.game.screen.input_col, 53);  // on the tenth digit
}

// --- the phase -----------------------------------------------------------------

TEST(Portfolio, FirstPromptTakesTwoKeysAndTheScreenShowsThePortfolio) {
  RoundHarness h("k h", true);
  h.new_game(1, 'N', {"Ann"});
  h.game.screen.draw_page = 1;
  ASSERT_TRUE(h.run([](Game& g) { g.run_portfolio_turns(); }));
  ASSERT_EQ(h.log.grids.size(), 2u);
  // The first key is taken while the previous screen is displayed; the
  // portfolio is displayed for the second.
  EXPECT_EQ(h.log.grids[0], h.page(0));
  EXPECT_EQ(at(h.log.grids[1], 3, 28, 19), "PORTFOLIO FOR - Ann");
  EXPECT_EQ(h.game.displayed_page, 1);
  EXPECT_EQ(h.log.bells, 1);

  const Grid g = h.displayed();
  const Grid expected = {
      "                                TICKERTAPE DUEL                                 ",
      "                                                                                ",
      "                                                                                ",
      "                            PORTFOLIO FOR - Ann                                 ",
      "                                                                                ",
      "               MARKET AREA           PRICE      SHARES       VALUE              ",
      "                                                                                ",
      "               1. Metals             10.00          0         0.00              ",
      "               2. Oil                10.00          0         0.00              ",
      "               3. Utilities          10.00          0         0.00              ",
      "               4. Transportation     10.00          0         0.00              ",
      "               5. Bonds              10.00          0         0.00              ",
      "               6. Housing Market     10.00          0         0.00              ",
      "               7. Industrials        10.00          0         0.00              ",
      "                                                                                ",
      "                                                                                ",
      "               Market Value:        0.00                                        ",
      "               Cash on Hand:     5000.00                                        ",
      "                                                                                ",
      "               BUY/SELL/HOLD (B/S/H)?                                           ",
      "                                                                                ",
      "                                                                                ",
      "                                                                                ",
      "                                  Press any key to proceed with game.           ",
      "                                                                                ",
  };
  EXPECT_EQ(g, expected);
}

TEST(Portfolio, AnswersAreCaseFreeAndUpArrowHolds) {
  struct AnswerCase {
    std::string keys;
    int bells;       // one per prompt, none for the first key
    Holding bought;  // in Metals
  };
  const AnswerCase cases[] = {
      {"k h", 1, {}},
      {"k H", 1, {}},
      {"k Up", 1, {}},
      {"k x h", 2, {}},  // not B, S or H: the bell again, no message
      {"k Enter Space 1 h", 4, {}},
      {"k b 1 2 Enter h", 2, {0, 2, 0}},
      {"k B 1 2 Enter s 1 1 Enter H", 3, {0, 1, 0}},
      {"k 0x62 1 3 Enter Up", 2, {0, 3, 0}},  // 0x62 is "b"
  };
  for (const AnswerCase& c : cases) {
    RoundHarness h(c.keys);
    h.new_game(1, 'N', {"Ann"});
    ASSERT_TRUE(h.run([](Game& g) { g.run_portfolio_turns(); })) << c.keys;
    EXPECT_EQ(h.log.bells, c.bells) << c.keys;
    EXPECT_EQ(h.game.state.holdings[0][0], c.bought) << c.keys;
    EXPECT_TRUE(error_lines(h.log).empty()) << c.keys;
    EXPECT_EQ(at(h.displayed(), 23, 34, 36), "Press any key to proceed with game. ") << c.keys;
  }
}

TEST(Portfolio, ScreenShowsTheTradeAndErasesTheDialogue) {
  // The script ends at the prompt after the purchase.
  RoundHarness h("k b 3 \"70\" Enter");
  h.new_game(1, 'N', {"Ann"});
  ASSERT_FALSE(h.run([](Game& g) { g.run_portfolio_turns(); }));
  const Grid g = h.displayed();
  EXPECT_EQ(at(g, 9, 15, 51), "3. Utilities          10.00         70       700.00");
  EXPECT_EQ(at(g, 8, 45, 21), "       0         0.00");
  EXPECT_EQ(at(g, 16, 15, 25), "Market Value:      700.00");
  EXPECT_EQ(at(g, 17, 15, 25), "Cash on Hand:     4300.00");
  EXPECT_EQ(at(g, 19, 15, 22), "BUY/SELL/HOLD (B/S/H)?");
  EXPECT_EQ(g[21], std::string(80, ' '));
  EXPECT_EQ(g[22], std::string(80, ' '));
  EXPECT_EQ(g[23], std::string(80, ' '));
  // A trade at the current price leaves the total unchanged.
  EXPECT_EQ(h.game.state.total[0], (MoneyAmount{5, 0, 0}));
}

TEST(Portfolio, EveryPlayerTakesATurnThenTheComputer) {
  struct PhaseCase {
    int players;
    char computer;
    std::string keys;
    std::vector<std::string> names_at_prompts;
    bool computer_trades;
  };
  const PhaseCase cases[] = {
      {1, 'N', "k h", {"Alexandra"}, false},
      {1, 'Y', "k h", {"Alexandra"}, true},
      {2, 'N', "k h h", {"Alexandra", "Bo"}, false},
      {4, 'Y', "k h h h h", {"Alexandra", "Bo", "Cy", "Di"}, true},
      {3, 'Y', "k h b 1 1 Enter h h", {"Alexandra", "Bo", "Bo", "Cy"}, true},
  };
  for (const PhaseCase& c : cases) {
    RoundHarness h(c.keys, true);
    h.new_game(c.players, c.computer, {"Alexandra", "Bo", "Cy", "Di"});
    ASSERT_TRUE(h.run([](Game& g) { g.run_portfolio_turns(); })) << c.keys;
    // Every B/S/H prompt shows its player's name alone: a longer name
    // before it is erased.
    std::vector<std::string> names;
    for (std::size_t i = 1; i < h.log.grids.size(); ++i) {
      const Grid& grid = h.log.grids[i];
      if (grid[21] != std::string(80, ' ')) continue;  // inside a dialogue
      std::string name = grid[3].substr(44);
      name.erase(name.find_last_not_of(' ') + 1);
      names.push_back(name);
    }
    EXPECT_EQ(names, c.names_at_prompts) << c.keys;
    const Grid last = h.displayed();
    EXPECT_EQ(at(last, 3, 44, 20), c.computer_trades
                                       ? "Computer            "
                                       : (c.names_at_prompts.back() +
                                          std::string(20 - c.names_at_prompts.back().size(), ' ')))
        << c.keys;
    EXPECT_EQ(at(last, 16, 42, 8) == "BUY ==> ", c.computer_trades) << c.keys;
    // The computer's turn waits for no key: one wait per key of the script.
    EXPECT_EQ(h.log.keys.size(), h.log.error_rows.size()) << c.keys;
    EXPECT_EQ(at(last, 23, 34, 36), "Press any key to proceed with game. ") << c.keys;
  }
}

TEST(Portfolio, ComputerPortfolioAfterItsFirstRound) {
  RoundHarness h("k h");
  h.new_game(1, 'Y', {"Ann"});
  ASSERT_TRUE(h.run([](Game& g) { g.run_portfolio_turns(); }));
  const Grid g = h.displayed();
  const Grid expected = {
      "                                TICKERTAPE DUEL                                 ",
      "                                                                                ",
      "                                                                                ",
      "                            PORTFOLIO FOR - Computer                            ",
      "                                                                                ",
      "               MARKET AREA           PRICE      SHARES       VALUE              ",
      "                                                                                ",
      "               1. Metals             10.00         70       700.00              ",
      "               2. Oil                10.00         70       700.00              ",
      "               3. Utilities          10.00         70       700.00              ",
      "               4. Transportation     10.00         70       700.00              ",
      "               5. Bonds              10.00         70       700.00              ",
      "               6. Housing Market     10.00         70       700.00              ",
      "               7. Industrials        10.00         80       800.00              ",
      "                                                                                ",
      "                                                                                ",
      "               Market Value:     5000.00  BUY ==>    70 shares Metals           ",
      "               Cash on Hand:        0.00  BUY ==>    70 shares Oil              ",
      "                                          BUY ==>    70 shares Utilities        ",
      "                                          BUY ==>    70 shares Transportation   ",
      "                                          BUY ==>    70 shares Bonds            ",
      "                                          BUY ==>    70 shares Housing Market   ",
      "                                          BUY ==>    80 shares Industrials      ",
      "                                  Press any key to proceed with game.           ",
      "                                                                                ",
  };
  EXPECT_EQ(g, expected);
}

}  // namespace
}  // namespace td::testing
