// The computer trader: which area it sells, which it buys and how many
// shares, and the trade lines it lists on its portfolio.
#include <gtest/gtest.h>

#include "support/round_harness.hpp"

namespace td::testing {
namespace {

constexpr MovementWord up(int cents) { return static_cast<MovementWord>(cents); }
constexpr MovementWord down(int cents) { return static_cast<MovementWord>(0x0800 + cents); }

struct TraderCase {
  const char* name;
  std::uint16_t round;
  MoneyAmount cash;
  std::array<Holding, area_count> held;
  std::array<MoneyAmount, area_count> prices;
  std::array<MovementWord, area_count> movements;
  std::array<Holding, area_count> held_after;
  MoneyAmount cash_after;
  std::vector<std::string> lines;  // from row 16, column 42
};

constexpr MoneyAmount ten{0, 10, 0};
constexpr std::array<MoneyAmount, area_count> all_ten{ten, ten, ten, ten, ten, ten, ten};
constexpr std::array<Holding, area_count> none{};

std::array<Holding, area_count> holding_in(int area, Holding held,
                                           std::array<Holding, area_count> base = none) {
  base[static_cast<std::size_t>(area - 1)] = held;
  return base;
}

std::array<MoneyAmount, area_count> priced(int area, MoneyAmount price,
                                           std::array<MoneyAmount, area_count> base = all_ten) {
  base[static_cast<std::size_t>(area - 1)] = price;
  return base;
}

TEST(ComputerTrader, SellsTheWorstFallAndBuysTheBestRises) {
  const std::array<Holding, area_count> opening = {
      Holding{0, 70, 0}, {0, 70, 0}, {0, 70, 0}, {0, 70, 0}, {0, 70, 0}, {0, 70, 0}, {0, 80, 0}};
  const TraderCase cases[] = {
      {"first round: the fixed spread",
       0,
       {5, 0, 0},
       none,
       all_ten,
       {down(25), up(100), 0, up(250), down(25), 0, up(25)},
       opening,
       {0, 0, 0},
       {"BUY ==>    70 shares Metals", "BUY ==>    70 shares Oil", "BUY ==>    70 shares Utilities",
        "BUY ==>    70 shares Transportation", "BUY ==>    70 shares Bonds",
        "BUY ==>    70 shares Housing Market", "BUY ==>    80 shares Industrials"}},
      {"sells the larger drop and keeps the smaller",
       1,
       {0, 0, 0},
       holding_in(5, {0, 150, 0}, holding_in(2, {0, 40, 0})),
       all_ten,
       {0, down(100), 0, 0, down(200), 0, 0},
       holding_in(2, {0, 40, 0}),
       {1, 500, 0},  // nothing rises, so the proceeds stay cash
       {"SELL =>   150 shares Bonds"}},
      {"equal drops: the lower area is sold",
       1,
       {0, 0, 0},
       holding_in(5, {0, 10, 0}, holding_in(2, {0, 20, 0})),
       all_ten,
       {0, down(200), 0, 0, down(200), 0, 0},
       holding_in(5, {0, 10, 0}),
       {0, 200, 0},
       {"SELL =>    20 shares Oil"}},
      {"a rising or still holding is not sold; purchases start on row 16",
       1,
       {0, 900, 0},
       holding_in(1, {0, 5, 0}, holding_in(3, {0, 5, 0})),
       all_ten,
       {up(100), down(25), 0, 0, 0, 0, 0},
       holding_in(1, {0, 95, 0}, holding_in(3, {0, 5, 0})),
       {0, 0, 0},
       {"BUY ==>    90 shares Metals"}},
      {"three quarters to the best, the rest to the second",
       1,
       {5, 0, 0},
       none,
       priced(4, {0, 12, 0}, priced(6, {0, 9, 0})),
       {0, 0, 0, up(200), 0, up(100), down(100)},
       holding_in(4, {0, 312, 0}, holding_in(6, {0, 139, 0})),
       {0, 5, 0},
       {"BUY ==>   312 shares Transportation", "BUY ==>   139 shares Housing Market"}},
      {"at most 100 affordable: all to the best, then too little cash",
       1,
       {0, 900, 0},
       none,
       all_ten,
       {up(50), up(100), 0, 0, 0, 0, 0},
       holding_in(2, {0, 90, 0}),
       {0, 0, 0},
       {"BUY ==>    90 shares Oil"}},
      {"only one area rises: every affordable share",
       1,
       {5, 0, 0},
       none,
       priced(7, {0, 3, 0}),
       {down(25), down(25), 0, 0, 0, 0, up(25)},
       holding_in(7, {1, 666, 0}),
       {0, 2, 0},
       {"BUY ==>  1666 shares Industrials"}},
      {"equal rises: the lower area is the best",
       1,
       {4, 0, 0},
       none,
       all_ten,
       {0, 0, up(100), 0, up(100), 0, 0},
       holding_in(3, {0, 300, 0}, holding_in(5, {0, 100, 0})),
       {0, 0, 0},
       {"BUY ==>   300 shares Utilities", "BUY ==>   100 shares Bonds"}},
      {"$99.99 buys nothing",
       1,
       {0, 99, 99},
       none,
       priced(1, {0, 0, 50}),
       {up(25), up(50), 0, 0, 0, 0, 0},
       none,
       {0, 99, 99},
       {}},
      {"$100.00 buys",
       1,
       {0, 100, 0},
       none,
       all_ten,
       {up(25), 0, 0, 0, 0, 0, 0},
       holding_in(1, {0, 10, 0}),
       {0, 0, 0},
       {"BUY ==>    10 shares Metals"}},
      {"a share dearer than the cash: 0 bought and listed, the second tried",
       1,
       {0, 150, 0},
       none,
       priced(1, {0, 200, 0}),
       {up(250), 0, up(25), 0, 0, 0, 0},
       holding_in(3, {0, 15, 0}),
       {0, 0, 0},
       {"BUY ==>     0 shares Metals", "BUY ==>    15 shares Utilities"}},
      {"the sale's proceeds buy in the same turn",
       1,
       {0, 50, 0},
       holding_in(2, {0, 10, 0}),
       all_ten,
       {0, down(25), up(25), 0, 0, 0, 0},
       holding_in(3, {0, 15, 0}),
       {0, 0, 0},
       {"SELL =>    10 shares Oil", "BUY ==>    15 shares Utilities"}},
      {"a count above 99,999 shows its last five digits",
       1,
       {1, 234, 56},
       none,
       priced(6, {0, 0, 1}),
       {0, 0, 0, 0, 0, up(25), 0},
       holding_in(6, {123, 456, 0}),
       {0, 0, 0},
       {"BUY ==> 23456 shares Housing Market"}},
      {"quantities beyond 16 bits stay exact",
       1,
       {60, 0, 0},
       none,
       priced(1, {0, 0, 75}, priced(2, {0, 0, 50})),
       {up(50), up(25), 0, 0, 0, 0, 0},
       holding_in(1, {60, 0, 0}, holding_in(2, {30, 0, 0})),
       {0, 0, 0},
       {"BUY ==> 60000 shares Metals", "BUY ==> 30000 shares Oil"}},
      {"selling a holding beyond 16 bits",
       1,
       {0, 0, 0},
       holding_in(4, {70, 1, 0}),
       priced(4, {0, 1, 1}),
       {0, 0, 0, down(25), 0, 0, 0},
       none,
       {70, 701, 1},
       {"SELL => 70001 shares Transportation"}},
      {"nothing rises and nothing held falls: no line",
       1,
       {5, 0, 0},
       holding_in(1, {0, 1, 0}),
       all_ten,
       {0, down(25), 0, 0, 0, 0, 0},
       holding_in(1, {0, 1, 0}),
       {5, 0, 0},
       {}},
  };
  for (const TraderCase& c : cases) {
    RoundHarness h;
    h.new_game(1, 'Y');
    h.game.round_number = c.round;
    h.game.current_player = computer_slot;
    h.game.state.cash[computer_slot] = c.cash;
    h.game.state.holdings[computer_slot] = c.held;
    h.game.state.prices = c.prices;
    h.game.state.movements = c.movements;
    h.game.screen.draw_plain_background();
    h.game.screen.text_colour = colour::black;
    h.game.computer_turn();

    EXPECT_EQ(h.game.state.holdings[computer_slot], c.held_after) << c.name;
    EXPECT_EQ(h.game.state.cash[computer_slot], c.cash_after) << c.name;
    const Grid grid = h.displayed();
    for (int row = 16; row < 25; ++row) {
      const std::size_t k = static_cast<std::size_t>(row - 16);
      const std::string expected = k < c.lines.size() ? c.lines[k] : "";
      std::string shown = grid[static_cast<std::size_t>(row)].substr(42);
      shown.erase(shown.find_last_not_of(' ') + 1);
      EXPECT_EQ(shown, expected) << c.name << ", row " << row;
      EXPECT_EQ(at(grid, row, 0, 42), std::string(42, ' ')) << c.name << ", row " << row;
    }
    // The human slots are untouched.
    EXPECT_EQ(h.game.state.cash[0], (MoneyAmount{5, 0, 0})) << c.name;
    EXPECT_EQ(h.game.state.holdings[0], none) << c.name;
  }
}

TEST(ComputerTrader, TradesKeepTheTotalAtTheCurrentPrices) {
  RoundHarness h;
  h.new_game(1, 'Y');
  h.game.round_number = 3;
  h.game.current_player = computer_slot;
  h.game.state.cash[computer_slot] = {12, 345, 67};
  h.game.state.holdings[computer_slot] = holding_in(5, {2, 500, 0});
  h.game.state.prices = {MoneyAmount{0, 13, 37},
                         {0, 7, 3},
                         {0, 21, 99},
                         {0, 1, 1},
                         {0, 11, 11},
                         {0, 0, 99},
                         {0, 99, 1}};
  h.game.state.movements = {up(200), up(250), down(100), up(25), down(250), 0, up(100)};
  h.game.compute_totals();
  const MoneyAmount before = h.game.state.total[computer_slot];
  h.game.computer_turn();
  h.game.compute_totals();
  EXPECT_EQ(h.game.state.total[computer_slot], before);
  EXPECT_EQ(h.game.state.holdings[computer_slot][4], Holding{});
  // Oil is the best, Metals the second: cash $12,345.67 + $27,775.00 of
  // Bonds = $40,120.67 affords 5707 of Oil at $7.03; 5707 div 4 x 3 = 4278.
  EXPECT_EQ(h.game.state.holdings[computer_slot][1], (Holding{4, 278, 0}));
}

}  // namespace
}  // namespace td::testing
