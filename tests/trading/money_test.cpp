// SPDX-License-Identifier: GPL-3.0-or-later
// Money amounts: the number field and its parts, columns of amounts on the
// screen, valuation, totals and the winner mark, the cost of a trade, buying
// and selling, typed quantities and the limits of the three-word form.
#include "trading/money.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "screen/screen.hpp"
#include "screen/text_grid.hpp"
#include "support/round_harness.hpp"
#include "trading/money_text.hpp"

namespace td {
namespace {

using testing::fresh_game_state;

// Checks money arithmetic and its display through tables of cases, each with its expected result
// written out. The amounts are three words, thousands, units and cents, so many cases sit where a
// carry or borrow passes between words or where the largest amount is reached. The helpers build
// amounts, holdings and quantities from plain numbers, and the state tests start from
// fresh_game_state, change a few entries, call compute_totals or a trade and compare the words.
// Totals and equities are read only after compute_totals has run.
constexpr MoneyAmount dollars(std::uint16_t thousands, std::uint16_t units, std::uint16_t cents) {
  return {thousands, units, cents};
}

// Splits the count at the thousands: 12345 shares become 12 and 345. The third word of a holding
// is 0, as there are no parts of shares.
Holding shares(std::uint32_t count) {
  return {static_cast<std::uint16_t>(count / 1000), static_cast<std::uint16_t>(count % 1000), 0};
}

// The same split as for a holding, in the two-word form that trades take: 2500 becomes 2 and 500.
Quantity quantity_of(std::uint32_t count) {
  return {static_cast<std::uint16_t>(count / 1000), static_cast<std::uint16_t>(count % 1000)};
}

// --- the number field -------------------------------------------------------

TEST(FormatAmount, FillsTheElevenCharacterField) {
  // The three words go in and the whole field is expected back, blanks included: eight characters
  // of dollars set to the right, the point and two digits of cents.
  struct Case {
    std::uint16_t first, second, third;
    const char* field;
  };
  const std::vector<Case> cases = {
      {5, 0, 0, "    5000.00"},
      {0, 10, 0, "      10.00"},
      {0, 0, 75, "       0.75"},
      {0, 0, 0, "       0.00"},
      {15, 227, 56, "   15227.56"},
      {100, 0, 0, "  100000.00"},
      {65535, 999, 99, "65535999.99"},
      {1, 5, 7, "    1005.07"},    // inner zeros stay digits
      {10, 0, 1, "   10000.01"},   // zeros after the first digit, into the units
      {0, 100, 0, "     100.00"},  // leading zero state runs on into the units
      {0, 7, 0, "       7.00"},
      // Prices of $1,000.00 or more keep their dollars in the units word;
      // they read as plain amounts.
      {0, 1000, 0, "    1000.00"},
      {0, 1234, 56, "    1234.56"},
      {0, 65535, 99, "   65535.99"},
      // Past the largest amount the form holds the field stops there.
      {65535, 1000, 0, "65535999.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // The three words and the MoneyAmount made of them must give the same field, so both overloads
    // are held to one table.
    EXPECT_EQ(format_amount(c.first, c.second, c.third).text(), c.field);
    EXPECT_EQ(format_amount(dollars(c.first, c.second, c.third)).text(), c.field);
  }
}

TEST(FormatAmount, HoldingsAndQuantitiesReadAsAmountsWithNoCents) {
  struct Case {
    std::uint32_t count;
    const char* field;
    const char* whole;  // the whole dollars
    const char* share;  // the share count's five characters
  };
  // The parts are cut from the same field: its first eight characters are the whole dollars, and
  // the last five of those are the share count, so 1500 gives four blanks and 1500, then one blank
  // and 1500. The count 99999 fills all five places.
  const std::vector<Case> cases = {
      {1500, "    1500.00", "    1500", " 1500"}, {0, "       0.00", "       0", "    0"},
      {70, "      70.00", "      70", "   70"},   {99999, "   99999.00", "   99999", "99999"},
      {1001, "    1001.00", "    1001", " 1001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    const Holding held = shares(c.count);
    // A string_view owns no characters, so the field it is taken from stays in a variable while
    // the view is in use.
    const AmountField made = format_shares(held.thousands, held.units);
    const std::string_view field = made.text();
    EXPECT_EQ(field, c.field);
    EXPECT_EQ(whole_part(field), c.whole);
    EXPECT_EQ(share_count_part(field), c.share);
  }
}

// A column drawn on a plain page, read back against that page before it.
TEST(PrintAmountColumn, LinesRowStepApartFromTheStartCell) {
  struct Case {
    const char* label;
    AmountShown shown;
    int row_step;
    bool holdings;
    std::vector<std::string> lines;  // from row 4, column 10, row_step apart
  };
  // The second amount, 1234.99, tells dropping the cents from rounding them: whole dollars must
  // show 1234 and not 1235.
  const std::vector<MoneyAmount> amounts = {dollars(5, 0, 0), dollars(1, 234, 99),
                                            dollars(0, 0, 5)};
  const std::vector<Holding> holdings = {shares(1500), shares(0), shares(12345)};
  const std::vector<Case> cases = {
      {"amounts one row apart",
       AmountShown::whole_field,
       1,
       false,
       {"    5000.00", "    1234.99", "       0.05"}},
      {"whole dollars two rows apart, cents dropped not rounded",
       AmountShown::whole_dollars,
       2,
       false,
       {"    5000", "    1234", "       0"}},
      {"share counts as whole numbers",
       AmountShown::whole_dollars,
       1,
       true,
       {"    1500", "       0", "   12345"}},
      {"share counts in the whole field",
       AmountShown::whole_field,
       3,
       true,
       {"    1500.00", "       0.00", "   12345.00"}},
  };
  const TextGridReader reader;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Screen screen;
    screen.draw_plain_background();
    // The page is read before anything is printed, so that the expected page is this one with just
    // the printed lines put in. A stray character anywhere else then shows as a difference.
    const std::string before = reader.read_page(screen.pages[0]);
    if (c.holdings) {
      print_amount_column(screen, {4, 10}, std::span<const Holding>(holdings), c.row_step, c.shown);
    } else {
      print_amount_column(screen, {4, 10}, std::span<const MoneyAmount>(amounts), c.row_step,
                          c.shown);
    }
    const std::string page = reader.read_page(screen.pages[0]);
    for (int row = 0; row < 25; ++row) {
      // A row takes 81 characters in the text, 80 cells and the line end, so row 4 starts at 324.
      const auto offset = static_cast<std::size_t>(row) * 81;
      std::string expected = before.substr(offset, 80);
      // With a step of 2 the rows 4, 6 and 8 give 0, 1 and 2, and row 10 gives 3, past the last
      // line. The division cuts towards zero, so row 3 would give 0 as well; that is why the row
      // itself is tested below.
      const int index = (row - 4) / c.row_step;
      if (row >= 4 && (row - 4) % c.row_step == 0 && index < 3) {
        const std::string& line = c.lines[static_cast<std::size_t>(index)];
        // Replaces as many characters as it puts in, so the row stays 80 wide and the cells after
        // the line are still compared.
        expected.replace(10, line.size(), line);
      }
      EXPECT_EQ(page.substr(offset, 80), expected) << "row " << row;
    }
    // The game's text colour on its background.
    for (int col = 10; col < 21; ++col) {
      // Looks at the eleven cells of the first line only. Blanks are passed over, as they have no
      // strokes whose colour could be read.
      const CellReading cell = reader.read_cell(screen.pages[0], 4, col);
      if (cell.character != ' ') {
        EXPECT_EQ(cell.colour, text_colour) << "column " << col;
      }
    }
    EXPECT_TRUE(screen.pages[1].planes == VideoPage{}.planes) << "only the page being drawn";
  }
}

// --- valuation and totals ------------------------------------------------------

TEST(ComputeTotals, HoldingValuesAndEquitiesExactToTheCent) {
  struct Case {
    std::uint32_t count;
    MoneyAmount price;
    MoneyAmount value;
  };
  // Products with cents on both sides of a carry: 1234 shares at $12.34 are 1,522,756 cents, which
  // is 15 thousands, 227 units and 56 cents. The row of 9999 shares at $999.99 gives
  // $9,998,900.01, far more than 32 bits of cents would leave room for in a sum of many.
  const std::vector<Case> cases = {
      {1234, dollars(0, 12, 34), dollars(15, 227, 56)},
      {5000, dollars(0, 10, 0), dollars(50, 0, 0)},
      {0, dollars(0, 12, 34), dollars(0, 0, 0)},
      {333, dollars(0, 12, 34), dollars(4, 109, 22)},
      {999, dollars(0, 0, 99), dollars(0, 989, 1)},
      {1, dollars(0, 0, 1), dollars(0, 0, 1)},
      {9999, dollars(0, 999, 99), dollars(9998, 900, 1)},
      {1000, dollars(0, 1234, 56), dollars(1234, 560, 0)},  // a price past $999.99
  };
  // Each case in its own area of slot 1; slot 3 holds them all.
  for (std::size_t first = 0; first < cases.size(); first += area_count) {
    // Cases beyond the number of areas go on into another round with a new state, so nothing held
    // in the round before adds to its equities.
    GameState state = fresh_game_state();
    std::uint64_t sum_cents = 0;
    for (std::size_t i = first; i < cases.size() && i < first + area_count; ++i) {
      const std::size_t area = i - first;
      state.prices[area] = cases[i].price;
      state.holdings[1][area] = shares(cases[i].count);
      state.holdings[3][area] = shares(cases[i].count);
      const MoneyAmount& v = cases[i].value;
      // The expected equities are added up in plain cents, apart from the three-word arithmetic
      // under test. The ull makes the sum 64 bits wide from the first product on.
      sum_cents += (v.thousands * 1000ull + v.units) * 100 + v.cents;
    }
    compute_totals(state);
    for (std::size_t i = first; i < cases.size() && i < first + area_count; ++i) {
      EXPECT_EQ(state.holding_values[1][i - first], cases[i].value) << "case " << i;
    }
    const MoneyAmount& equities = state.equities[3];
    // Equal cents alone would also accept words that were not carried, such as 1500 units in place
    // of 1 thousand and 500. The two checks after this one rule that out.
    EXPECT_EQ((equities.thousands * 1000ull + equities.units) * 100 + equities.cents, sum_cents);
    EXPECT_LT(equities.units, 1000);
    EXPECT_LT(equities.cents, 100);
    EXPECT_EQ(state.equities[0], dollars(0, 0, 0)) << "a slot without shares";
  }
}

TEST(ComputeTotals, EquitiesPlusCashWithCarriesAndTheWinnerMark) {
  struct Case {
    const char* label;
    // Slot -> (shares of Metals at $999.50, cash).
    std::vector<std::tuple<int, std::uint32_t, MoneyAmount>> slots;
    std::vector<std::pair<int, MoneyAmount>> totals;
    std::optional<int> winner;
  };
  // With shares at $999.50 the first case adds 999.50 and 4500.75: the cents make 125 and carry 1,
  // the units make 1500 and carry 1, giving 5500.25. In the case of slots 1 and 3, higher means
  // the slot number and not the money, since slot 1 has $199,900.00 and slot 3 only $100,000.00.
  const std::vector<Case> cases = {
      {"carries from the cents and the units",
       {{0, 1, dollars(4, 500, 75)}},
       {{0, dollars(5, 500, 25)}},
       std::nullopt},
      {"one cent short of the mark",
       {{2, 100, dollars(0, 49, 99)}},
       {{2, dollars(99, 999, 99)}},
       std::nullopt},
      {"exactly $100,000.00", {{2, 100, dollars(0, 50, 0)}}, {{2, dollars(100, 0, 0)}}, 2},
      {"slots 1 and 3 both over: the higher is marked",
       {{1, 200, dollars(0, 0, 0)}, {3, 100, dollars(0, 50, 0)}},
       {{1, dollars(199, 900, 0)}, {3, dollars(100, 0, 0)}},
       3},
      {"player 1 and the computer: the computer",
       {{0, 101, dollars(0, 0, 0)}, {4, 101, dollars(0, 0, 0)}},
       {{0, dollars(100, 949, 50)}, {4, dollars(100, 949, 50)}},
       4},
      {"untouched slots keep $5,000.00",
       {},
       {{0, dollars(5, 0, 0)}, {4, dollars(5, 0, 0)}},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    GameState state = fresh_game_state();
    // Only the first area's price differs from the fresh state. The other areas hold no shares, so
    // their prices add nothing to the totals.
    state.prices[0] = dollars(0, 999, 50);
    for (const auto& [slot, count, cash] : c.slots) {
      state.holdings[static_cast<std::size_t>(slot)][0] = shares(count);
      state.cash[static_cast<std::size_t>(slot)] = cash;
    }
    compute_totals(state);
    for (const auto& [slot, total] : c.totals) {
      EXPECT_EQ(state.total[static_cast<std::size_t>(slot)], total) << slot;
    }
    // Both sides are optionals, so a case without a winner also fails when some slot is marked.
    EXPECT_EQ(state.winner_slot, c.winner);
  }
}

TEST(ComputeTotals, WinnerMarkSurvivesAFallBelowTheMark) {
  GameState state = fresh_game_state();
  state.cash[1] = dollars(100, 0, 0);
  compute_totals(state);
  // An ASSERT, because the rest proves nothing unless the mark was set first. The second
  // compute_totals sees $5,000.00 in the slot and must leave the mark as it is.
  ASSERT_EQ(state.winner_slot, 1);
  state.cash[1] = dollars(5, 0, 0);
  compute_totals(state);
  EXPECT_EQ(state.winner_slot, 1);
}

// --- trades ---------------------------------------------------------------------

TEST(CostOf, QuantityTimesPriceExactToTheCent) {
  struct Case {
    std::uint32_t count;
    MoneyAmount price;
    MoneyAmount cost;
  };
  // The quantity has two words, and 1000 and 2500 shares make the thousands word count: 2500 at
  // $1,200.40 is $3,001,000.00, so 3001 thousands with nothing left over.
  const std::vector<Case> cases = {
      {333, dollars(0, 12, 34), dollars(4, 109, 22)},
      {70, dollars(0, 10, 0), dollars(0, 700, 0)},
      {9999, dollars(0, 0, 1), dollars(0, 99, 99)},
      {0, dollars(0, 12, 34), dollars(0, 0, 0)},
      {9999, dollars(0, 999, 99), dollars(9998, 900, 1)},
      {1, dollars(0, 700, 1), dollars(0, 700, 1)},
      {1000, dollars(0, 0, 99), dollars(0, 990, 0)},      // the thousands word of the quantity
      {2500, dollars(0, 1200, 40), dollars(3001, 0, 0)},  // a price past $999.99
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cost_of(quantity_of(c.count), c.price), c.cost) << c.count << " shares";
  }
}

TEST(Trades, BuyAndSellMoveCashAndSharesAndKeepTheTotal) {
  struct Case {
    const char* label;
    bool buy;
    MoneyAmount cash;
    std::uint32_t held;
    std::uint32_t count;
    MoneyAmount price;
    MoneyAmount cash_after;
    std::uint32_t held_after;
  };
  // Buying at $700.01 from $5,000.00 borrows twice: 0 cents less 1 takes from the units, and 0
  // units less 700 and the borrow takes from the thousands, leaving $4,299.99. Selling for one
  // cent onto $1,999.99 carries the other way, through both words, to $2,000.00.
  const std::vector<Case> cases = {
      {"buy 70 at $10.00", true, dollars(5, 0, 0), 0, 70, dollars(0, 10, 0), dollars(4, 300, 0),
       70},
      {"buy with both borrows", true, dollars(5, 0, 0), 0, 1, dollars(0, 700, 1),
       dollars(4, 299, 99), 1},
      {"buy everything", true, dollars(4, 109, 22), 0, 333, dollars(0, 12, 34), dollars(0, 0, 0),
       333},
      {"buy with a carry into the thousands of shares", true, dollars(5, 0, 0), 950, 100,
       dollars(0, 0, 25), dollars(4, 975, 0), 1050},
      {"sell 300 of 1200", false, dollars(0, 0, 0), 1200, 300, dollars(0, 10, 0), dollars(3, 0, 0),
       900},
      {"sell with carries from the cents and the units", false, dollars(1, 999, 99), 1, 1,
       dollars(0, 0, 1), dollars(2, 0, 0), 0},
      {"sell all at a price past $999.99", false, dollars(0, 0, 0), 10, 10, dollars(0, 1500, 5),
       dollars(15, 0, 50), 0},
  };
  // Slots count from 0 and the areas of price_of, holding and the trades from 1, so area 3 is
  // index 2 of the arrays. Both numbers have a neighbour below them for the last checks.
  constexpr int slot = 3;
  constexpr int area = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    GameState state = fresh_game_state();
    state.price_of(area) = c.price;
    state.cash[slot] = c.cash;
    state.holding(slot, area) = shares(c.held);
    compute_totals(state);
    // Taken before the trade, when the shares are already valued at the price they will change
    // hands for. Cash and shares then trade one for one, and the total after it must be the same.
    const MoneyAmount total_before = state.total[slot];
    const Quantity quantity = quantity_of(c.count);
    // The cost is worked out here and handed to the trade along with the quantity, so the two must
    // come from the same count and price.
    const MoneyAmount cost = cost_of(quantity, c.price);
    if (c.buy) {
      buy_shares(state, slot, area, quantity, cost);
    } else {
      sell_shares(state, slot, area, quantity, cost);
    }
    EXPECT_EQ(state.cash[slot], c.cash_after);
    EXPECT_EQ(state.holding(slot, area), shares(c.held_after));
    compute_totals(state);
    EXPECT_EQ(state.total[slot], total_before) << "a trade at the price keeps the total";
    // Nobody else's money moves, nor another area's shares.
    EXPECT_EQ(state.cash[2], dollars(5, 0, 0));
    // The neighbours started out empty; shares booked one area or one slot too low would show
    // here.
    EXPECT_EQ(state.holding(slot, area - 1), Holding{});
    EXPECT_EQ(state.holding(slot - 1, area), Holding{});
  }
}

TEST(ParseQuantity, TypedDigitsToThousandsAndUnits) {
  struct Case {
    const char* digits;
    std::uint16_t thousands, units;
  };
  // Typed digits are read as one number and split at the thousands, so 9999 gives 9 and 999.
  // Leading zeros change nothing, and no digits at all count as 0. The pair 65535 and 65536 sits
  // on both sides of the limit, and both give 65 and 535.
  const std::vector<Case> cases = {
      {"", 0, 0},
      {"0042", 0, 42},
      {"7", 0, 7},
      {"1000", 1, 0},
      {"9999", 9, 999},
      {"70", 0, 70},
      {"0000", 0, 0},
      {"65535", 65, 535},
      // Longer than play allows: the word's largest, never wrapped.
      {"65536", 65, 535},
      {"99999", 65, 535},
      {"1234567890", 65, 535},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digits);
    const Quantity quantity = parse_quantity(c.digits);
    EXPECT_EQ(quantity.thousands, c.thousands);
    EXPECT_EQ(quantity.units, c.units);
  }
}

// --- beyond play: the largest amount the form holds -----------------------------

TEST(Saturation, ResultsPastTheLargestAmountStopThere) {
  // A step that changes the state and a check that reads it. Lambdas without captures turn into
  // plain function pointers, so whatever the check needs has to be left in the state.
  struct Case {
    const char* label;
    void (*run)(GameState&);
    bool (*check)(const GameState&);
  };
  const std::vector<Case> cases = {
      {"valuing the most shares at the highest price",
       [](GameState& s) {
         s.holdings[0][0] = largest_holding;
         s.prices[0] = {0, 65535, 99};
         compute_totals(s);
       },
       [](const GameState& s) {
         return s.holding_values[0][0] == largest_amount && s.equities[0] == largest_amount &&
                s.total[0] == largest_amount && s.winner_slot == 0;
       }},
      {"equities summed over seven areas",
       [](GameState& s) {
         for (std::size_t area = 0; area < area_count; ++area) {
           // 20,000 thousands at $1.00 are $20,000,000.00 an area, which fits the form by itself;
           // the sum passes the largest amount, about 65.5 million, at the fourth area. So it is
           // the adding that has to stop there, not the valuing.
           s.holdings[1][area] = {20000, 0, 0};
           s.prices[area] = {0, 1, 0};
         }
         compute_totals(s);
       },
       [](const GameState& s) {
         return s.holding_values[1][6] == MoneyAmount{20000, 0, 0} &&
                s.equities[1] == largest_amount;
       }},
      {"a total of largest equities and some cash",
       [](GameState& s) {
         // Equities of $65,535,000.00 still fit and must come out exact. The $1,000.00 of cash
         // makes $65,536,000.00, one cent past the largest amount, so only the total is held back.
         s.holdings[2][0] = {65535, 0, 0};
         s.prices[0] = {0, 1, 0};
         s.cash[2] = {1, 0, 0};
         compute_totals(s);
       },
       [](const GameState& s) {
         return s.equities[2] == MoneyAmount{65535, 0, 0} && s.total[2] == largest_amount;
       }},
      {"the cost of the most shares",
       [](GameState& s) {
         // Twice 65,535,999 dollars is about twice what the form holds. The cost is put into cash
         // only so that the check can see it.
         s.cash[0] = cost_of({65535, 999}, {0, 2, 0});
       },
       [](const GameState& s) { return s.cash[0] == largest_amount; }},
      {"selling into full cash",
       [](GameState& s) {
         s.cash[0] = largest_amount;
         s.holdings[0][0] = shares(1);
         // Area 1 here is index 0 of the holdings. The $10.00 finds no room in the cash, which
         // stays at the largest amount, while the share sold is gone all the same.
         sell_shares(s, 0, 1, quantity_of(1), cost_of(quantity_of(1), s.price_of(1)));
       },
       [](const GameState& s) {
         return s.cash[0] == largest_amount && s.holdings[0][0] == Holding{};
       }},
      {"buying onto the most shares",
       [](GameState& s) {
         s.holdings[0][0] = largest_holding;
         s.prices[0] = {0, 0, 1};
         // The count of shares cannot grow, yet the cost is still paid: $5,000.00 less one cent
         // leaves $4,999.99.
         buy_shares(s, 0, 1, quantity_of(1), cost_of(quantity_of(1), s.price_of(1)));
       },
       [](const GameState& s) {
         return s.holdings[0][0] == largest_holding && s.cash[0] == MoneyAmount{4, 999, 99};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new state for each case, as the cases leave extreme amounts and a winner mark behind that
    // would spoil the next one.
    GameState state = fresh_game_state();
    c.run(state);
    EXPECT_TRUE(c.check(state));
  }
}

}  // namespace
}  // namespace td
