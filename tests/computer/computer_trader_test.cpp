// SPDX-License-Identifier: GPL-3.0-or-later
// The computer trader: which area it sells, which it buys and how many
// shares (plan_trades), what the trades do to its money (make_trade), and
// the trade lines it lists on its portfolio (show_trades).
#include "computer/computer_trader.hpp"

#include <gtest/gtest.h>

#include "core/movement.hpp"
#include "support/round_harness.hpp"
#include "trading/money.hpp"

namespace td::testing {
namespace {

// Areas are numbered from 1 while this array starts at 0, so each lookup by area subtracts 1. The
// order must match the game's area numbers.
constexpr const char* area_names[area_count] = {
    "Metals", "Oil", "Utilities", "Transportation", "Bonds", "Housing Market", "Industrials"};

// A trade as "buy 70 Metals" or "sell 150 Bonds".
std::string describe(const ComputerTrade& trade) {
  // The quantity is kept as thousands and a remainder; shares_of joins them into one number, so
  // that {1, 666} is described as 1666.
  return std::string(trade.kind == ComputerTrade::Kind::sell ? "sell " : "buy ") +
         std::to_string(shares_of(trade.quantity)) + " " + area_names[trade.area - 1];
}

std::vector<std::string> describe(const std::vector<ComputerTrade>& trades) {
  std::vector<std::string> described;
  for (const ComputerTrade& trade : trades) described.push_back(describe(trade));
  return described;
}

// Money is thousands of dollars, dollars and cents: this is $10.00, and {5, 0, 0} is $5,000.00.
// Holdings are likewise written as thousands first, so {70, 1, 0} is 70001 shares.
constexpr MoneyAmount ten{0, 10, 0};
constexpr std::array<MoneyAmount, area_count> all_ten{ten, ten, ten, ten, ten, ten, ten};
constexpr std::array<Holding, area_count> none{};

// The base is taken by value and returned changed, so calls can be nested to fill several areas:
// holding_in(5, a, holding_in(2, b)) holds a in area 5 and b in area 2, and nothing elsewhere.
std::array<Holding, area_count> holding_in(int area, Holding held,
                                           std::array<Holding, area_count> base = none) {
  base[static_cast<std::size_t>(area - 1)] = held;
  return base;
}

// Works like holding_in, but the areas not named cost $10.00 instead of being empty.
std::array<MoneyAmount, area_count> priced(int area, MoneyAmount price,
                                           std::array<MoneyAmount, area_count> base = all_ten) {
  base[static_cast<std::size_t>(area - 1)] = price;
  return base;
}

// A game of one player and the computer with the computer's money, the
// prices and the movements given.
GameState computer_game(const MoneyAmount& cash, const std::array<Holding, area_count>& held,
                        const std::array<MoneyAmount, area_count>& prices,
                        const std::array<Movement, area_count>& movements) {
  // Starts from a fresh game and replaces only what the trader looks at. The human's slot keeps
  // its opening $5,000.00 and no shares, which the cases check afterwards.
  GameState state = fresh_game_state();
  state.player_count = 1;
  state.computer_plays = true;
  state.cash[computer_slot] = cash;
  state.holdings[computer_slot] = held;
  state.prices = prices;
  state.movements = movements;
  return state;
}

struct TraderCase {
  const char* name;
  int round;
  MoneyAmount cash;
  std::array<Holding, area_count> held;
  std::array<MoneyAmount, area_count> prices;
  std::array<Movement, area_count> movements;
  std::vector<std::string> trades;  // in the order they are made
  std::array<Holding, area_count> held_after;
  MoneyAmount cash_after;
};

TEST(ComputerTrader, SellsTheWorstFallAndBuysTheBestRises) {
  // The fixed spread is six lots of 70 and one of 80, 500 shares in all. At $10.00 each they use
  // up exactly the $5,000.00 of the first case.
  const std::array<Holding, area_count> opening = {
      Holding{0, 70, 0}, {0, 70, 0}, {0, 70, 0}, {0, 70, 0}, {0, 70, 0}, {0, 70, 0}, {0, 80, 0}};
  // With $5,000.00, Transportation at $12.00 and Housing Market at $9.00, 416 shares of the best
  // are affordable. Since that is above 100, 416 div 4 x 3 = 312 are bought for $3,744.00. The
  // $1,256.00 left buys 139 of the second for $1,251.00, leaving $5.00. Dividing before
  // multiplying matters: 101 affordable gives 75, not 76 by rounding up. At most one holding is
  // sold, the one with the largest drop, and ties go to the lower area.
  const TraderCase cases[] = {
      {"first round: the fixed spread",
       0,
       {5, 0, 0},
       none,
       all_ten,
       {drop(25), rise(100), still, rise(250), drop(25), still, rise(25)},
       {"buy 70 Metals", "buy 70 Oil", "buy 70 Utilities", "buy 70 Transportation", "buy 70 Bonds",
        "buy 70 Housing Market", "buy 80 Industrials"},
       opening,
       {0, 0, 0}},
      {"first round: a falling holding is sold before the spread",
       0,
       {5, 0, 0},
       holding_in(2, {0, 100, 0}),
       all_ten,
       {still, drop(100), still, still, still, still, still},
       {"sell 100 Oil", "buy 70 Metals", "buy 70 Oil", "buy 70 Utilities", "buy 70 Transportation",
        "buy 70 Bonds", "buy 70 Housing Market", "buy 80 Industrials"},
       opening,
       {1, 0, 0}},
      {"sells the larger drop and keeps the smaller",
       1,
       {0, 0, 0},
       holding_in(5, {0, 150, 0}, holding_in(2, {0, 40, 0})),
       all_ten,
       {still, drop(100), still, still, drop(200), still, still},
       {"sell 150 Bonds"},
       holding_in(2, {0, 40, 0}),
       {1, 500, 0}},  // nothing rises, so the proceeds stay cash
      {"equal drops: the lower area is sold",
       1,
       {0, 0, 0},
       holding_in(5, {0, 10, 0}, holding_in(2, {0, 20, 0})),
       all_ten,
       {still, drop(200), still, still, drop(200), still, still},
       {"sell 20 Oil"},
       holding_in(5, {0, 10, 0}),
       {0, 200, 0}},
      {"a rising or still holding is not sold",
       1,
       {0, 900, 0},
       holding_in(1, {0, 5, 0}, holding_in(3, {0, 5, 0})),
       all_ten,
       {rise(100), drop(25), still, still, still, still, still},
       {"buy 90 Metals"},
       holding_in(1, {0, 95, 0}, holding_in(3, {0, 5, 0})),
       {0, 0, 0}},
      {"three quarters to the best, the rest to the second",
       1,
       {5, 0, 0},
       none,
       priced(4, {0, 12, 0}, priced(6, {0, 9, 0})),
       {still, still, still, rise(200), still, rise(100), drop(100)},
       {"buy 312 Transportation", "buy 139 Housing Market"},
       holding_in(4, {0, 312, 0}, holding_in(6, {0, 139, 0})),
       {0, 5, 0}},
      {"at most 100 affordable: all to the best, then too little cash",
       1,
       {0, 900, 0},
       none,
       all_ten,
       {rise(50), rise(100), still, still, still, still, still},
       {"buy 90 Oil"},
       holding_in(2, {0, 90, 0}),
       {0, 0, 0}},
      {"exactly 100 affordable: still all to the best",
       1,
       {1, 0, 0},
       none,
       all_ten,
       {rise(50), rise(100), still, still, still, still, still},
       {"buy 100 Oil"},
       holding_in(2, {0, 100, 0}),
       {0, 0, 0}},
      {"101 affordable: three quarters to the best, the rest to the second",
       1,
       {1, 10, 0},
       none,
       all_ten,
       {rise(50), rise(100), still, still, still, still, still},
       {"buy 75 Oil", "buy 26 Metals"},
       holding_in(2, {0, 75, 0}, holding_in(1, {0, 26, 0})),
       {0, 0, 0}},
      {"only one area rises: every affordable share",
       1,
       {5, 0, 0},
       none,
       priced(7, {0, 3, 0}),
       {drop(25), drop(25), still, still, still, still, rise(25)},
       {"buy 1666 Industrials"},
       holding_in(7, {1, 666, 0}),
       {0, 2, 0}},
      {"equal rises: the lower area is the best",
       1,
       {4, 0, 0},
       none,
       all_ten,
       {still, still, rise(100), still, rise(100), still, still},
       {"buy 300 Utilities", "buy 100 Bonds"},
       holding_in(3, {0, 300, 0}, holding_in(5, {0, 100, 0})),
       {0, 0, 0}},
      {"equal second-best rises: the lower area is the second",
       1,
       {5, 0, 0},
       none,
       all_ten,
       {rise(100), rise(200), rise(100), still, still, still, still},
       {"buy 375 Oil", "buy 125 Metals"},
       holding_in(2, {0, 375, 0}, holding_in(1, {0, 125, 0})),
       {0, 0, 0}},
      {"$99.99 buys nothing",
       1,
       {0, 99, 99},
       none,
       priced(1, {0, 0, 50}),
       {rise(25), rise(50), still, still, still, still, still},
       {},
       none,
       {0, 99, 99}},
      {"$100.00 buys",
       1,
       {0, 100, 0},
       none,
       all_ten,
       {rise(25), still, still, still, still, still, still},
       {"buy 10 Metals"},
       holding_in(1, {0, 10, 0}),
       {0, 0, 0}},
      {"a share dearer than the cash: 0 bought, the second tried",
       1,
       {0, 150, 0},
       none,
       priced(1, {0, 200, 0}),
       {rise(250), still, rise(25), still, still, still, still},
       {"buy 0 Metals", "buy 15 Utilities"},
       holding_in(3, {0, 15, 0}),
       {0, 0, 0}},
      {"the sale's proceeds buy in the same turn",
       1,
       {0, 50, 0},
       holding_in(2, {0, 10, 0}),
       all_ten,
       {still, drop(25), rise(25), still, still, still, still},
       {"sell 10 Oil", "buy 15 Utilities"},
       holding_in(3, {0, 15, 0}),
       {0, 0, 0}},
      {"a count above 99,999",
       1,
       {1, 234, 56},
       none,
       priced(6, {0, 0, 1}),
       {still, still, still, still, still, rise(25), still},
       {"buy 123456 Housing Market"},
       holding_in(6, {123, 456, 0}),
       {0, 0, 0}},
      {"quantities beyond 16 bits stay exact",
       1,
       {60, 0, 0},
       none,
       priced(1, {0, 0, 75}, priced(2, {0, 0, 50})),
       {rise(50), rise(25), still, still, still, still, still},
       {"buy 60000 Metals", "buy 30000 Oil"},
       holding_in(1, {60, 0, 0}, holding_in(2, {30, 0, 0})),
       {0, 0, 0}},
      {"selling a holding beyond 16 bits",
       1,
       {0, 0, 0},
       holding_in(4, {70, 1, 0}),
       priced(4, {0, 1, 1}),
       {still, still, still, drop(25), still, still, still},
       {"sell 70001 Transportation"},
       none,
       {70, 701, 1}},
      {"nothing rises and nothing held falls: no trade",
       1,
       {5, 0, 0},
       holding_in(1, {0, 1, 0}),
       all_ten,
       {still, drop(25), still, still, still, still, still},
       {},
       holding_in(1, {0, 1, 0}),
       {5, 0, 0}},
  };
  for (const TraderCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameState state = computer_game(c.cash, c.held, c.prices, c.movements);
    // The plan is complete before any trade is made, so it has to reckon with the sale's proceeds
    // itself. With $50.00 and 10 Oil sold at $10.00, it already plans 15 Utilities for $150.00.
    const std::vector<ComputerTrade> trades = plan_trades(state, c.round);
    EXPECT_EQ(describe(trades), c.trades);

    // The trades must be made in the order planned. The sale comes first because the purchases may
    // cost more than the cash held before it.
    for (const ComputerTrade& trade : trades) make_trade(state, trade);
    // Holdings and cash are compared exactly, to the share and the cent, which also catches
    // carries between thousands and the rest, as in 123456 shares stored as {123, 456, 0}.
    EXPECT_EQ(state.holdings[computer_slot], c.held_after);
    EXPECT_EQ(state.cash[computer_slot], c.cash_after);
    // The human's slot is untouched.
    EXPECT_EQ(state.cash[0], (MoneyAmount{5, 0, 0}));
    EXPECT_EQ(state.holdings[0], none);
  }
}

TEST(ComputerTrader, LaterRoundsAreAllAlike) {
  // Only the first round has the fixed spread.
  for (const int round : {1, 2, 250}) {
    // Metals is the only area that rises, so no second area gets a share and all the cash goes
    // there: $5,000.00 at $10.00 buys 500. The fixed spread would have bought seven areas instead.
    const GameState state = computer_game({5, 0, 0}, none, all_ten,
                                          {rise(25), still, still, still, still, still, still});
    EXPECT_EQ(describe(plan_trades(state, round)), std::vector<std::string>{"buy 500 Metals"})
        << round;
  }
}

TEST(ComputerTrader, TradesKeepTheTotalAtTheCurrentPrices) {
  // Uneven prices make any lost cent show. Bonds has the largest drop and is the only holding, so
  // all 2500 shares go. Oil rises most and Metals next; the smaller rises of Industrials and
  // Transportation get nothing.
  GameState state =
      computer_game({12, 345, 67}, holding_in(5, {2, 500, 0}),
                    {MoneyAmount{0, 13, 37},
                     {0, 7, 3},
                     {0, 21, 99},
                     {0, 1, 1},
                     {0, 11, 11},
                     {0, 0, 99},
                     {0, 99, 1}},
                    {rise(200), rise(250), drop(100), rise(25), drop(250), still, rise(100)});
  // The total has to be worked out from cash, holdings and prices before it is read, and again
  // after the trades, or the two readings could not show a difference.
  compute_totals(state);
  const MoneyAmount before = state.total[computer_slot];
  // The range expression is evaluated once, so the whole plan is drawn from the state before the
  // first trade changes it.
  for (const ComputerTrade& trade : plan_trades(state, 3)) make_trade(state, trade);
  compute_totals(state);
  EXPECT_EQ(state.total[computer_slot], before);
  // This accessor takes the area number itself, counted from 1, unlike the arrays, where 1 is
  // subtracted. Area 5 is the Bonds sold in full.
  EXPECT_EQ(state.holding(computer_slot, 5), Holding{});
  // Oil is the best, Metals the second: cash $12,345.67 + $27,775.00 of
  // Bonds = $40,120.67 affords 5707 of Oil at $7.03; 5707 div 4 x 3 = 4278.
  EXPECT_EQ(state.holding(computer_slot, 2), (Holding{4, 278, 0}));
}

TEST(ComputerTrader, TradeLinesFromRowSixteenAtColumnFortyTwo) {
  using Kind = ComputerTrade::Kind;
  struct LinesCase {
    const char* name;
    std::vector<ComputerTrade> trades;
    std::vector<std::string> lines;  // from row 16, column 42
  };
  // A line is a label of seven characters, a space, and the count set to the right in five
  // columns, so 70 has three spaces before it. A larger count keeps its last five digits: 123456
  // is shown as 23456. A purchase of 0 shares still gets its line.
  const LinesCase cases[] = {
      {"every area, in order",
       {{Kind::buy, 1, {0, 70}},
        {Kind::buy, 2, {0, 70}},
        {Kind::buy, 3, {0, 70}},
        {Kind::buy, 4, {0, 70}},
        {Kind::buy, 5, {0, 70}},
        {Kind::buy, 6, {0, 70}},
        {Kind::buy, 7, {0, 80}}},
       {"BUY ==>    70 shares Metals", "BUY ==>    70 shares Oil", "BUY ==>    70 shares Utilities",
        "BUY ==>    70 shares Transportation", "BUY ==>    70 shares Bonds",
        "BUY ==>    70 shares Housing Market", "BUY ==>    80 shares Industrials"}},
      {"a sale, then purchases of none and of thousands",
       {{Kind::sell, 2, {0, 10}}, {Kind::buy, 1, {0, 0}}, {Kind::buy, 7, {1, 666}}},
       {"SELL =>    10 shares Oil", "BUY ==>     0 shares Metals",
        "BUY ==>  1666 shares Industrials"}},
      {"counts beyond 16 bits; above 99,999 the last five digits",
       {{Kind::sell, 4, {70, 1}}, {Kind::buy, 1, {60, 0}}, {Kind::buy, 6, {123, 456}}},
       {"SELL => 70001 shares Transportation", "BUY ==> 60000 shares Metals",
        "BUY ==> 23456 shares Housing Market"}},
      {"no trade, no line", {}, {}},
  };
  // A screen with only the background serves as the reference for the rows that the trade lines
  // must leave alone.
  Screen plain;
  plain.draw_plain_background();
  const Grid background = read_grid(plain.pages[0]);
  for (const LinesCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case draws on a new screen, so a longer list from an earlier case cannot leave lines
    // behind.
    Screen screen;
    screen.draw_plain_background();
    show_trades(screen, c.trades);
    const Grid grid = read_grid(screen.pages[0]);
    for (int row = 0; row < 25; ++row) {
      // For rows above 16 the subtraction is negative and the cast turns it into a huge number.
      // The index is used only after the test for row < 16 has sent those rows away.
      const std::size_t k = static_cast<std::size_t>(row - 16);
      // Rows before the list and rows after its last line must equal the background. With no
      // trades this covers all 25 rows.
      if (row < 16 || k >= c.lines.size()) {
        EXPECT_EQ(grid[static_cast<std::size_t>(row)], background[static_cast<std::size_t>(row)])
            << "row " << row;
        continue;
      }
      std::string shown = grid[static_cast<std::size_t>(row)].substr(42);
      // Cuts the padding on the right. If the row is blank, the search gives npos, adding 1 wraps
      // it to 0, and the whole string is erased, so a missing line compares as empty instead of
      // throwing.
      shown.erase(shown.find_last_not_of(' ') + 1);
      EXPECT_EQ(shown, c.lines[k]) << "row " << row;
      // The 42 columns to the left of the line, 0 to 41, must stay blank, so text that starts too
      // early is caught even though the cut above begins at column 42.
      EXPECT_EQ(at(grid, row, 0, 42), std::string(42, ' ')) << "row " << row;
      // The text comparison does not see colours, so the line's first cell is read again for its
      // colour.
      EXPECT_EQ(grid_reader().read_cell(screen.pages[0], row, 42).colour, text_colour);
    }
  }
}

}  // namespace
}  // namespace td::testing
