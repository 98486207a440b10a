// SPDX-License-Identifier: GPL-3.0-or-later
// The portfolio phase and the buy/sell dialogue: limits, refusals and their
// messages, the typed field, and the screen that the players see.
#include "trading/portfolio.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/game.hpp"
#include "support/round_harness.hpp"

namespace td::testing {
namespace {

// Areas are numbered from 1, so this is both the area argument of holding() and price_of() and the
// digit that the scripts press at the area prompt. Changing it means changing the "3" in those
// scripts and the expected rows too.
constexpr int utilities = 3;

// The error lines shown during a run: row 1 of every wait that shows one.
std::vector<std::string> error_lines(const WaitLog& log) {
  // Keeps the order of the waits, and keeps duplicates: two refusals with the same message give
  // two entries, which the tables below rely on.
  std::vector<std::string> lines;
  // The row is taken by value because it is trimmed in place; the log itself is const.
  for (std::string row : log.error_rows) {
    // On a row of blanks find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole row
    // is erased and the next line skips it. A wait without a message therefore adds nothing.
    row.erase(row.find_last_not_of(' ') + 1);
    if (!row.empty()) lines.push_back(row);
  }
  return lines;
}

// A row that shows text from a column and nothing else.
std::string row_with(int col, const std::string& text) {
  // The blanks are replaced one for one, which keeps the row at 80 characters as long as col plus
  // the text length is at most 80. A longer text would make the string grow, and it could then
  // equal no 80-column screen row.
  std::string row(80, ' ');
  row.replace(static_cast<std::size_t>(col), text.size(), text);
  return row;
}

// The three messages are compared whole with rows that error_lines has trimmed, so they must be
// written without trailing blanks.
const std::string illegal = "Illegal number - - TRY AGAIN !!!";
const std::string no_money = "You do not have enough money! - Backspace & TRY AGAIN.";
const std::string no_shares = "You do not have that many shares! - Backspace & TRY AGAIN.";

// A new game of players for a dialogue, drawn on the plain background of
// the displayed page.
void prepare_dialogue(RoundHarness& h, int players) {
  // The false leaves the computer player out. The dialogue tests call run_trade_dialogue directly,
  // without the phase around it, which is why the background has to be drawn here first.
  h.new_game(players, false);
  h.console.screen.draw_plain_background();
}

// --- the limits --------------------------------------------------------------

TEST(Portfolio, MaximumBuyableIsCashOverPriceCappedAndWrittenIntoThePrompt) {
  // One purchase limit, checked twice: as the number that most_buyable returns and as the text
  // that the dialogue puts into its prompt.
  struct MaximumCase {
    MoneyAmount cash;
    MoneyAmount price;
    std::uint16_t limit;
    std::string prompt;
  };
  const std::string base = "Enter # of shares to BUY (Maximum is ";
  // Amounts are {thousands, units, cents}. In the second row 72 thousand counts as 50 while 345.67
  // is kept, and 50,345.67 / 20 = 2517.28 gives 2517. The quotient is cut, not rounded: 9.99 at a
  // price of 10.00 buys 0. The share cap of 5000 is separate from the cash: 50,999.99 / 10 would
  // be 5099.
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
    SCOPED_TRACE(c.prompt);
    // The second player's purchase; the first keeps $5,000.00.
    RoundHarness h("3");
    // Two players are needed because the purchase below is made by index 1. Reading the first
    // player's cash by mistake would give another limit in most rows.
    prepare_dialogue(h, 2);
    h.state.cash[1] = c.cash;
    h.state.price_of(utilities) = c.price;
    EXPECT_EQ(most_buyable(h.state, 1, utilities), c.limit);
    // The script holds just the area key, so it runs out while the dialogue waits for the
    // quantity. run() then returns false and the prompt is still on the screen to be read.
    ASSERT_FALSE(h.run([&] { run_trade_dialogue(h.console, h.state, 1, TradeKind::buy); }));
    // The expected row is blank on both sides of the prompt, so stray characters anywhere in row
    // 22 fail the comparison as well.
    EXPECT_EQ(h.displayed()[22], row_with(15, c.prompt));
  }
}

// The first dialogue leaves a four-digit maximum and four typed digits in row 22. The second
// prompt is shorter, so without erasing the row the tail of the old text would stay visible behind
// it.
TEST(Portfolio, PromptOfALaterPurchaseShowsNothingOfAnEarlierLongerOne) {
  // The first k is the key that the phase takes before its first prompt. At 1.00 a share, 5,000.00
  // buys 5000 shares and leaves no cash, so the second b and 3 lead to a maximum of 0.
  RoundHarness h("k b 3 \"5000\" Enter b 3");
  h.new_game(1, false, {"Ann"});
  h.state.price_of(utilities) = {0, 1, 0};
  ASSERT_FALSE(h.run([&] { run_portfolio_phase(h.console, h.state, 0); }));
  // Makes sure that the first purchase went through; otherwise the second prompt would not be the
  // shorter one this test is about.
  EXPECT_EQ(h.state.holding(0, utilities), (Holding{5, 0, 0}));
  const Grid g = h.displayed();
  EXPECT_EQ(g[21], row_with(15, "Enter # of the Equity to BUY (1 - 7):  3"));
  EXPECT_EQ(g[22], row_with(15, "Enter # of shares to BUY (Maximum is 0):  "));
}

// The sale limit stops at the largest 16-bit count instead of wrapping
// round, so that a holding past it still sells.
TEST(Portfolio, SalesUpToTheHoldingAreTakenAndLargerOnesRefused) {
  // A holding, a quantity to sell from it, and whether the dialogue accepts that quantity.
  struct SellLimitCase {
    Holding held;
    std::string entry;
    bool taken;
  };
  // Each of the holdings 0, 70 and 1,200 is tried at its limit and one above it. The larger
  // holdings use 9999, the largest number of four digits, since a fifth digit is refused whatever
  // its value. With 70,000 held, a wrapped limit of 4,464 would refuse 9999.
  const SellLimitCase cases[] = {
      {{0, 0, 0}, "1", false},         {{0, 0, 0}, "0", true},       {{0, 70, 0}, "71", false},
      {{0, 70, 0}, "70", true},        {{1, 200, 0}, "1201", false}, {{1, 200, 0}, "1200", true},
      {{65, 535, 0}, "9999", true},    {{65, 536, 0}, "1", true},   // 65,536 would wrap to 0
      {{65, 536, 0}, "9999", true},    {{70, 0, 0}, "9999", true},  // 70,000 to 4,464
      {{65535, 999, 0}, "9999", true},
  };
  for (const SellLimitCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.held.thousands) + "," + std::to_string(c.held.units) +
                 " held, sell " + c.entry);
    // The quotes make the script type the entry digit by digit after area key 5. Nothing follows
    // Enter, so a refused entry leaves the dialogue waiting with its message displayed.
    RoundHarness h("5 \"" + c.entry + "\" Enter");
    prepare_dialogue(h, 2);
    // Player index 1 and area 5 differ from each other and from the defaults of the other tests,
    // so swapped or fixed indices would show up here.
    h.state.holding(1, 5) = c.held;
    // The result is kept instead of asserted because both outcomes occur: true when the sale
    // completes, false when the script ends after a refusal.
    const bool done = h.run([&] { run_trade_dialogue(h.console, h.state, 1, TradeKind::sell); });
    EXPECT_EQ(done, c.taken);
    // A refused entry must sell nothing, so the expected holding is then the one set above.
    const std::uint64_t sold = c.taken ? std::stoul(c.entry) : 0;
    // The holding is flattened to single shares and split again below: {65, 536, 0} is 65,536,
    // less 9999 leaves 55,537, which is {55, 537, 0}. The subtraction is unsigned and relies on
    // the table marking no entry above the holding as taken.
    const std::uint64_t left = c.held.thousands * 1000ull + c.held.units - sold;
    EXPECT_EQ(h.state.holding(1, 5), (Holding{static_cast<std::uint16_t>(left / 1000),
                                              static_cast<std::uint16_t>(left % 1000), 0}));
    // The refusal shows up because the wait that follows it is logged too, even though the script
    // has no key left for it.
    EXPECT_EQ(error_lines(h.log),
              c.taken ? std::vector<std::string>{} : std::vector<std::string>{no_shares});
  }
}

// --- whole dialogues ---------------------------------------------------------

TEST(Portfolio, DialoguesTradeOrRefuseWithTheRightMessage) {
  // A complete dialogue from the state before it to the state after it. The errors are listed in
  // the order in which they appear, one entry for each refusal.
  struct DialogueCase {
    const char* name;
    TradeKind kind;
    MoneyAmount cash;
    Holding held;  // in Utilities
    MoneyAmount price;
    std::string keys;
    Holding held_after;
    MoneyAmount cash_after;
    std::vector<std::string> errors;
  };
  constexpr TradeKind buy = TradeKind::buy;
  constexpr TradeKind sell = TradeKind::sell;
  const MoneyAmount ten{0, 10, 0};
  const MoneyAmount five_k{5, 0, 0};
  // A refusal keeps the digits, and the key that dismisses the message also acts on the field.
  // After "501" two Backspaces leave 5, and "00" makes it 500. A 7 typed after the refused 600
  // gives 6007, which is refused in turn. Length counts, not just value: "00010" has five digits
  // and is refused, "0010" buys 10. Of "1234567890123456" ten digits are kept; six Backspaces
  // leave 1234, so 2,000 shares become 766 and the cash grows by 12,340.00.
  const DialogueCase cases[] = {
      {"buy 70", buy, five_k, {}, ten, "3 \"70\" Enter", {0, 70, 0}, {4, 300, 0}, {}},
      {"501 refused, then the maximum 500",
       buy,
       five_k,
       {},
       ten,
       "3 \"501\" Enter Backspace Backspace \"00\" Enter",
       {0, 500, 0},
       {0, 0, 0},
       {no_money}},
      {"00010 refused, 0010 is 10",
       buy,
       five_k,
       {},
       ten,
       "3 \"00010\" Enter Backspace Backspace Backspace Backspace Backspace \"0010\" Enter",
       {0, 10, 0},
       {4, 900, 0},
       {no_money}},
      {"spaces are ignored",
       buy,
       five_k,
       {},
       ten,
       "3 1 Space 2 Enter",
       {0, 12, 0},
       {4, 880, 0},
       {}},
      {"backspace on an empty field does nothing",
       buy,
       five_k,
       {},
       ten,
       "3 Backspace Backspace 4 Backspace 5 Enter",
       {0, 5, 0},
       {4, 950, 0},
       {}},
      {"a digit after the refusal is appended",
       buy,
       five_k,
       {},
       ten,
       "3 \"600\" Enter 7 Enter Backspace Backspace Backspace Backspace 5 Enter",
       {0, 5, 0},
       {4, 950, 0},
       {no_money, no_money}},
      {"area 9 refused, the 3 that dismisses it is taken",
       buy,
       five_k,
       {},
       ten,
       "9 3 1 Enter",
       {0, 1, 0},
       {4, 990, 0},
       {illegal}},
      {"area keys 0 and 8 refused",
       buy,
       five_k,
       {},
       ten,
       "0 8 3 1 Enter",
       {0, 1, 0},
       {4, 990, 0},
       {illegal, illegal}},
      {"a letter in the quantity, dismissed by a digit",
       buy,
       five_k,
       {},
       ten,
       "3 x 5 Enter",
       {0, 5, 0},
       {4, 950, 0},
       {illegal}},
      {"Enter on an empty field completes with nothing",
       buy,
       five_k,
       {},
       ten,
       "3 Enter",
       {},
       five_k,
       {}},
      {"less cash than a share: only 0 completes",
       buy,
       {0, 3, 0},
       {},
       ten,
       "3 1 Enter Backspace 0 Enter",
       {},
       {0, 3, 0},
       {no_money}},
      {"buying adds to a holding and carries into thousands",
       buy,
       five_k,
       {0, 990, 0},
       {0, 1, 0},
       "3 \"15\" Enter",
       {1, 5, 0},
       {4, 985, 0},
       {}},
      {"buy at a price with cents",
       buy,
       five_k,
       {},
       {0, 12, 34},
       "3 \"333\" Enter",
       {0, 333, 0},
       {0, 890, 78},
       {}},
      {"digits past the tenth are ignored",
       buy,
       five_k,
       {},
       ten,
       "3 \"123456789012\" Enter Backspace Backspace Backspace Backspace Backspace Backspace "
       "Backspace Backspace Backspace Backspace 7 Enter",
       {0, 7, 0},
       {4, 930, 0},
       {no_money}},
      {"the first ten digits are the ones kept",
       sell,
       five_k,
       {2, 0, 0},
       ten,
       "3 \"1234567890123456\" Enter Backspace Backspace Backspace Backspace Backspace Backspace "
       "Enter",
       {0, 766, 0},
       {17, 340, 0},
       {no_shares}},
      {"sell 20 of 70",
       sell,
       five_k,
       {0, 70, 0},
       ten,
       "3 \"20\" Enter",
       {0, 50, 0},
       {5, 200, 0},
       {}},
      {"sell all", sell, five_k, {0, 70, 0}, ten, "3 \"70\" Enter", {}, {5, 700, 0}, {}},
      {"sell in an empty area: only 0 completes",
       sell,
       five_k,
       {},
       ten,
       "3 1 Enter Backspace 0 Enter",
       {},
       five_k,
       {no_shares}},
      {"sell more than held, then fewer",
       sell,
       five_k,
       {1, 200, 0},
       ten,
       "3 \"1201\" Enter Backspace Enter",
       {1, 80, 0},
       {6, 200, 0},
       {no_shares}},
      {"five digits refused when selling too",
       sell,
       five_k,
       {1, 200, 0},
       ten,
       "3 \"00001\" Enter Backspace Enter",
       {1, 200, 0},
       five_k,
       {no_shares}},
      {"sell from 65,536 shares",
       sell,
       five_k,
       {65, 536, 0},
       ten,
       "3 \"9999\" Enter",
       {55, 537, 0},
       {104, 990, 0},
       {}},
      {"sell from 65,535,999 shares",
       sell,
       five_k,
       {65535, 999, 0},
       {0, 0, 1},
       "3 \"1000\" Enter",
       {65534, 999, 0},
       {5, 10, 0},
       {}},
      {"area key in the sell dialogue",
       sell,
       five_k,
       {0, 70, 0},
       ten,
       "a 3 1 Enter",
       {0, 69, 0},
       {5, 10, 0},
       {illegal}},
  };
  for (const DialogueCase& c : cases) {
    SCOPED_TRACE(c.name);
    RoundHarness h(c.keys);
    prepare_dialogue(h, 1);
    h.state.cash[0] = c.cash;
    h.state.holding(0, utilities) = c.held;
    h.state.price_of(utilities) = c.price;
    // Every script here must bring its dialogue to an end, after refusals too. Being an ASSERT in
    // the test body, a failure leaves the whole test and the remaining cases are not run.
    ASSERT_TRUE(h.run([&] { run_trade_dialogue(h.console, h.state, 0, c.kind); }));
    EXPECT_EQ(h.state.holding(0, utilities), c.held_after);
    EXPECT_EQ(h.state.cash[0], c.cash_after);
    EXPECT_EQ(error_lines(h.log), c.errors);
    // One bell for each refusal and none for anything else, so the prompts inside a dialogue are
    // silent. The B/S/H prompt of the phase does ring, which is counted in the tests further down.
    EXPECT_EQ(h.log.bells, static_cast<int>(c.errors.size()));
    // No other area and no other slot changes.
    for (int area = 1; area <= area_count; ++area) {
      if (area != utilities) {
        // The area number is streamed into the message because the case name alone would not tell
        // which of the holdings has changed.
        EXPECT_EQ(h.state.holding(0, area), Holding{}) << area;
      }
    }
    // The game has one player, but the next slot still holds the starting 5,000.00 and must keep
    // it.
    EXPECT_EQ(h.state.cash[1], (MoneyAmount{5, 0, 0}));
  }
}

// --- the typed field on the screen -------------------------------------------

TEST(Portfolio, TypedFieldStandsRightAfterThePrompt) {
  // What the two dialogue rows show while a quantity is being typed. The field has no fixed
  // column: it starts where the prompt ends.
  struct FieldCase {
    const char* name;
    TradeKind kind;
    MoneyAmount cash;
    std::string keys;           // ends while the dialogue waits
    int area_col;               // where the area digit stands
    std::string quantity_line;  // row 22 from column 15
  };
  constexpr TradeKind buy = TradeKind::buy;
  constexpr TradeKind sell = TradeKind::sell;
  // Three blanks separate the colon from the first digit. The buy prompt grows with its maximum,
  // so the first digit stands in column 58 for a maximum of 0, 60 for 500 and 61 for 2517, while
  // for a sale it is 44. The sell rows set no holding, which matters just for the refusal case,
  // since the quantity is not checked before Enter.
  const FieldCase cases[] = {
      {"buy, three-digit maximum",
       buy,
       {5, 0, 0},
       "3 \"500\"",
       54,
       "Enter # of shares to BUY (Maximum is 500):   500"},
      {"buy, four-digit maximum",
       buy,
       {72, 345, 67},
       "3 \"42\"",
       54,
       "Enter # of shares to BUY (Maximum is 2517):   42"},
      {"buy, maximum 0", buy, {0, 3, 0}, "3 0", 54, "Enter # of shares to BUY (Maximum is 0):   0"},
      {"sell", sell, {5, 0, 0}, "3 \"12\"", 55, "Enter # of shares to SELL:   12"},
      {"spaces are not shown",
       sell,
       {5, 0, 0},
       "3 1 Space Space 2",
       55,
       "Enter # of shares to SELL:   12"},
      {"backspace erases the rightmost digit",
       sell,
       {5, 0, 0},
       "3 \"123\" Backspace",
       55,
       "Enter # of shares to SELL:   12"},
      {"the next digit takes the erased cell",
       sell,
       {5, 0, 0},
       "3 \"123\" Backspace 9",
       55,
       "Enter # of shares to SELL:   129"},
      {"only ten digits are shown",
       sell,
       {5, 0, 0},
       "3 \"123456789012\"",
       55,
       "Enter # of shares to SELL:   1234567890"},
      // The field stays on the tenth digit: a Backspace erases that one.
      {"a digit past the tenth moves nothing",
       sell,
       {5, 0, 0},
       "3 \"1234567890123456\" Backspace 5",
       55,
       "Enter # of shares to SELL:   1234567895"},
      {"digits stay after a refusal",
       sell,
       {5, 0, 0},
       "3 \"99\" Enter Backspace",
       55,
       "Enter # of shares to SELL:   9"},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.name);
    RoundHarness h(c.keys);
    prepare_dialogue(h, 1);
    h.state.cash[0] = c.cash;
    // The price follows from the cash to give the maxima in the table: 5,000.00 at 10.00 is 500,
    // 72,345.67 at 20.00 is 2517, and 3.00 at 20.00 is 0.
    h.state.price_of(utilities) =
        c.cash == MoneyAmount{5, 0, 0} ? MoneyAmount{0, 10, 0} : MoneyAmount{0, 20, 0};
    // False is wanted: the script has to end inside the dialogue, because a completed one would
    // not leave the typed field to look at.
    ASSERT_FALSE(h.run([&] { run_trade_dialogue(h.console, h.state, 0, c.kind); }));
    const Grid grid = h.displayed();
    const std::string area_prompt = c.kind == buy ? "Enter # of the Equity to BUY (1 - 7):  "
                                                  : "Enter # of the Equity to SELL (1 - 7):  ";
    // Checks the table against the prompt text: the buy prompt is 39 characters from column 15,
    // which gives 54, and SELL is one letter longer, which gives 55.
    ASSERT_EQ(15 + static_cast<int>(area_prompt.size()), c.area_col);
    EXPECT_EQ(grid[21], row_with(15, area_prompt + "3"));
    EXPECT_EQ(grid[22], row_with(15, c.quantity_line));
    // Prompts and digits are in the game's text colour; an erased digit
    // leaves only background.
    for (const int row : {21, 22}) {
      for (int col = 0; col < 80; ++col) {
        // The grid holds characters without colours, so the cells are read again from the
        // displayed page.
        const CellReading cell = grid_reader().read_cell(h.console.displayed(), row, col);
        if (cell.character != ' ') {
          EXPECT_EQ(cell.colour, text_colour) << row << "," << col;
        }
      }
    }
  }
}

// --- the phase -----------------------------------------------------------------

TEST(Portfolio, FirstPromptTakesTwoKeysAndTheScreenShowsThePortfolio) {
  // Both tests that read h.log.grids pass true as the second argument.
  RoundHarness h("k h", true);
  h.new_game(1, false, {"Ann"});
  // Puts drawing on page 1 while page 0 is displayed, so that the previous screen and the
  // portfolio can be told apart by page.
  h.console.screen.draw_page = 1;
  ASSERT_TRUE(h.run([&] { run_portfolio_phase(h.console, h.state, 0); }));
  // An ASSERT, since grids[0] and grids[1] are indexed next. There is one grid for each of the two
  // waits.
  ASSERT_EQ(h.log.grids.size(), 2u);
  // The first key is taken while the previous screen is displayed; the
  // portfolio is displayed for the second.
  EXPECT_EQ(h.log.grids[0], h.page(0));
  // The arguments are row, column and width. The heading starts in column 28 and its fixed part is
  // 16 characters long, so the name begins in column 44.
  EXPECT_EQ(at(h.log.grids[1], 3, 28, 19), "PORTFOLIO FOR - Ann");
  EXPECT_EQ(h.console.displayed_page(), 1);
  // The bell belongs to the B/S/H prompt; the wait for the first key is silent.
  EXPECT_EQ(h.log.bells, 1);

  // The whole screen, 25 rows of 80, after h has been taken. The line in row 23 belongs to the end
  // of the phase: at a prompt that row is still blank.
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
  EXPECT_EQ(h.displayed(), expected);
}

TEST(Portfolio, AnswersAreCaseFreeAndUpArrowHolds) {
  // A script for one player's turn, with the number of B/S/H prompts it causes and the Metals
  // shares it leaves.
  struct AnswerCase {
    std::string keys;
    int bells;       // one per prompt, none for the first key
    Holding bought;  // in Metals
  };
  // Each return to the prompt rings again, whether after a wrong key or after a finished dialogue.
  // "k Enter Space 1 h" gives one bell for the first prompt and one for each of three wrong keys,
  // 4 in all. The script that buys 2 and sells 1 meets three prompts and leaves 1 share.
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
    SCOPED_TRACE(c.keys);
    RoundHarness h(c.keys);
    h.new_game(1, false, {"Ann"});
    ASSERT_TRUE(h.run([&] { run_portfolio_phase(h.console, h.state, 0); }));
    EXPECT_EQ(h.log.bells, c.bells);
    EXPECT_EQ(h.state.holding(0, 1), c.bought);
    // A wrong answer is met by the bell alone; the illegal-number line belongs to the dialogue.
    EXPECT_TRUE(error_lines(h.log).empty());
    EXPECT_EQ(at(h.displayed(), 23, 34, 36), "Press any key to proceed with game. ");
  }
}

TEST(Portfolio, ScreenShowsTheTradeAndErasesTheDialogue) {
  // The script ends at the prompt after the purchase.
  RoundHarness h("k b 3 \"70\" Enter");
  h.new_game(1, false, {"Ann"});
  // False because the prompt comes back after a trade and the script has no answer left for it.
  ASSERT_FALSE(h.run([&] { run_portfolio_phase(h.console, h.state, 0); }));
  const Grid g = h.displayed();
  // Area n stands in row 6 + n, so Utilities is in row 9. The next check takes row 8, the area
  // above, to see that its figures have stayed at zero.
  EXPECT_EQ(at(g, 9, 15, 51), "3. Utilities          10.00         70       700.00");
  EXPECT_EQ(at(g, 8, 45, 21), "       0         0.00");
  // 70 shares at 10.00 move 700.00 from cash to market value: 5,000.00 becomes 4,300.00 and
  // 700.00.
  EXPECT_EQ(at(g, 16, 15, 25), "Market Value:      700.00");
  EXPECT_EQ(at(g, 17, 15, 25), "Cash on Hand:     4300.00");
  EXPECT_EQ(at(g, 19, 15, 22), "BUY/SELL/HOLD (B/S/H)?");
  // Rows 21 and 22 held the dialogue's prompts and digits. Row 23 is blank too because the player
  // has not yet held, so the closing line is not due.
  EXPECT_EQ(g[21], std::string(80, ' '));
  EXPECT_EQ(g[22], std::string(80, ' '));
  EXPECT_EQ(g[23], std::string(80, ' '));
  // A trade at the current price leaves the total unchanged.
  EXPECT_EQ(h.state.total[0], (MoneyAmount{5, 0, 0}));
}

// names_at_prompts has one entry for each B/S/H prompt, not for each player: a trade brings the
// same player's name again.
TEST(Portfolio, EveryPlayerTakesATurnThenTheComputer) {
  struct PhaseCase {
    int players;
    bool computer;
    std::string keys;
    std::vector<std::string> names_at_prompts;
  };
  // One k serves the whole phase, and after it each player needs an h or Up to pass the turn on.
  // In the last row Bo buys a share first and so appears twice. The computer appears in no list,
  // since it has no prompt.
  const PhaseCase cases[] = {
      {1, false, "k h", {"Alexandra"}},
      {1, true, "k h", {"Alexandra"}},
      {2, false, "k h h", {"Alexandra", "Bo"}},
      {4, true, "k h h h h", {"Alexandra", "Bo", "Cy", "Di"}},
      {3, true, "k h b 1 1 Enter h h", {"Alexandra", "Bo", "Bo", "Cy"}},
  };
  for (const PhaseCase& c : cases) {
    SCOPED_TRACE(c.keys);
    RoundHarness h(c.keys, true);
    // Four names are handed over whatever the number of players; the expected lists show that the
    // surplus ones get no turn.
    h.new_game(c.players, c.computer, {"Alexandra", "Bo", "Cy", "Di"});
    ASSERT_TRUE(h.run([&] { run_portfolio_phase(h.console, h.state, 0); }));
    // Every B/S/H prompt shows its player's name alone: a longer name
    // before it is erased.
    std::vector<std::string> names;
    // Starts at 1 because grid 0 is the wait for the first key, when the previous screen is still
    // displayed.
    for (std::size_t i = 1; i < h.log.grids.size(); ++i) {
      const Grid& grid = h.log.grids[i];
      // The area prompt stays in row 21 for the whole dialogue, and the row is blank at a B/S/H
      // prompt, so this row tells the two kinds of wait apart.
      if (grid[21] != std::string(80, ' ')) continue;  // inside a dialogue
      // Takes everything from column 44 to the edge. If the longer name were not erased, Bo after
      // Alexandra would read "Boexandra" here and fail.
      std::string name = grid[3].substr(44);
      name.erase(name.find_last_not_of(' ') + 1);
      names.push_back(name);
    }
    EXPECT_EQ(names, c.names_at_prompts);
    const Grid last = h.displayed();
    const std::string& last_name = c.names_at_prompts.back();
    // The name is padded to 20 columns so that leftovers of a longer one are caught on the last
    // screen too. The computer, when it plays, has the last turn and so the last heading.
    EXPECT_EQ(at(last, 3, 44, 20), c.computer
                                       ? "Computer            "
                                       : last_name + std::string(20 - last_name.size(), ' '));
    // The list of the computer's purchases starts in row 16, column 42. The comparison works both
    // ways: without a computer the text must be missing.
    EXPECT_EQ(at(last, 16, 42, 8) == "BUY ==> ", c.computer);
    // The computer's turn waits for no key: one wait per key of the script.
    EXPECT_EQ(h.log.keys.size(), h.log.error_rows.size());
    EXPECT_EQ(at(last, 23, 34, 36), "Press any key to proceed with game. ");
  }
}

// With 5,000.00 in cash and each price at 10.00 the computer can pay for 500 shares: six areas of
// 70 make 420, and the last one gets 80. The cash ends at exactly 0.00.
TEST(Portfolio, ComputerPortfolioAfterItsFirstRound) {
  RoundHarness h("k h");
  h.new_game(1, true, {"Ann"});
  // The h ends Ann's turn, and the computer's turn has to run to its end without a further key.
  ASSERT_TRUE(h.run([&] { run_portfolio_phase(h.console, h.state, 0); }));
  // The purchases fill rows 16 to 22, one for each area, beside the two totals and over the rows
  // that the prompt and dialogue use in a player's turn. Each count must agree with the SHARES
  // column above, and the seven values add up to the market value of 5,000.00.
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
  EXPECT_EQ(h.displayed(), expected);
}

}  // namespace
}  // namespace td::testing
