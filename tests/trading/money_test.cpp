// Money amounts: the number field, valuation, totals and the winner mark,
// the cost of a trade, buying and selling, typed quantities, the limits of
// the three-word form, and a long random run against a plain-integer model.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "control/game.hpp"
#include "platform/headless/headless_platform.hpp"
#include "screen/text_grid.hpp"
#include "support/fake_platform.hpp"

namespace td {
namespace {

using Bench = testing::GameBench;
using testing::fresh_game;

constexpr MoneyAmount dollars(std::uint16_t thousands, std::uint16_t units, std::uint16_t cents) {
  return {thousands, units, cents};
}

Holding shares(std::uint32_t count) {
  return {static_cast<std::uint16_t>(count / 1000), static_cast<std::uint16_t>(count % 1000), 0};
}

std::string field_text(Game& game, int message) {
  return std::string(game.screen.messages.text(message));
}

// --- the number field -------------------------------------------------------

TEST(FormatAmount, FillsTheElevenCharacterFieldAndItsTwoViews) {
  struct Case {
    std::uint16_t first, second, third;
    const char* field;  // message 30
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
  auto bench = fresh_game();
  Game& game = bench->game;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    game.screen.current_message = 0;
    game.format_amount(c.first, c.second, c.third);
    EXPECT_EQ(game.screen.current_message, msg::number_field);
    const std::string field = field_text(game, msg::number_field);
    EXPECT_EQ(field, c.field);
    EXPECT_EQ(field_text(game, msg::whole_part), field.substr(0, 8));
    EXPECT_EQ(field_text(game, msg::share_count), field.substr(3, 5));
  }
}

TEST(FormatAmount, HoldingsAndQuantitiesReadAsAmountsWithNoCents) {
  auto bench = fresh_game();
  Game& game = bench->game;
  struct Case {
    std::uint32_t count;
    const char* whole;  // message 42
    const char* share;  // message 56
  };
  for (const Case& c : std::vector<Case>{
           {1500, "    1500", " 1500"}, {0, "       0", "    0"}, {70, "      70", "   70"}}) {
    game.format_amount(shares(c.count));
    EXPECT_EQ(field_text(game, msg::whole_part), c.whole);
    EXPECT_EQ(field_text(game, msg::share_count), c.share);
    EXPECT_EQ(field_text(game, msg::number_field).substr(8), ".00");
  }
}

TEST(PrintAmountColumn, LinesRowStepApartAtTheStartColumnThenFlagCleared) {
  struct Case {
    const char* label;
    bool whole_part_only;
    std::uint8_t row_step;
    std::vector<std::string> lines;  // from row 4, column 10, row_step apart
  };
  const std::vector<MoneyAmount> amounts = {dollars(5, 0, 0), dollars(1, 234, 99),
                                            dollars(0, 0, 5)};
  const std::vector<Case> cases = {
      {"amounts one row apart", false, 1, {"    5000.00", "    1234.99", "       0.05"}},
      {"whole dollars two rows apart, cents dropped not rounded",
       true,
       2,
       {"    5000", "    1234", "       0"}},
  };
  const TextGridReader reader;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto bench = fresh_game();
    Game& game = bench->game;
    game.screen.text_colour = colour::white;  // on the black of an empty page
    game.screen.cursor_row = 4;
    game.screen.cursor_col = 10;
    game.whole_part_only = c.whole_part_only;
    game.row_step = c.row_step;
    game.print_amount_column(amounts.data(), static_cast<int>(amounts.size()));
    EXPECT_FALSE(game.whole_part_only);
    EXPECT_EQ(game.screen.cursor_col, 10);
    EXPECT_EQ(game.screen.cursor_row, 4 + 3 * c.row_step);
    const std::string page = reader.read_page(game.screen.pages[0]);
    for (int row = 0; row < grid_rows; ++row) {
      const std::string line = page.substr(static_cast<std::size_t>(row) * 81, 80);
      std::string expected(80, ' ');
      const int index = (row - 4) / c.row_step;
      if (row >= 4 && (row - 4) % c.row_step == 0 && index < 3) {
        expected.replace(10, c.lines[index].size(), c.lines[index]);
      }
      EXPECT_EQ(line, expected) << "row " << row;
    }
  }
}

// --- valuation and totals ------------------------------------------------------

TEST(ValueHoldings, HoldingValuesAndEquitiesExactToTheCent) {
  struct Case {
    std::uint32_t count;
    MoneyAmount price;
    MoneyAmount value;
  };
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
    auto bench = fresh_game();
    Game& game = bench->game;
    std::uint64_t sum_cents = 0;
    for (std::size_t i = first; i < cases.size() && i < first + area_count; ++i) {
      const int area = static_cast<int>(i - first);
      game.state.prices[area] = cases[i].price;
      game.state.holdings[1][area] = shares(cases[i].count);
      game.state.holdings[3][area] = shares(cases[i].count);
      const MoneyAmount& v = cases[i].value;
      sum_cents += (v.thousands * 1000ull + v.units) * 100 + v.cents;
    }
    game.value_holdings();
    for (std::size_t i = first; i < cases.size() && i < first + area_count; ++i) {
      EXPECT_EQ(game.state.holding_values[1][i - first], cases[i].value) << "case " << i;
    }
    const MoneyAmount& equities = game.state.equities[3];
    EXPECT_EQ((equities.thousands * 1000ull + equities.units) * 100 + equities.cents, sum_cents);
    EXPECT_LT(equities.units, 1000);
    EXPECT_LT(equities.cents, 100);
    EXPECT_EQ(game.state.equities[0], dollars(0, 0, 0)) << "a slot without shares";
  }
}

TEST(ComputeTotals, EquitiesPlusCashWithCarriesAndTheWinnerMark) {
  struct Case {
    const char* label;
    // Slot -> (shares of Metals at $999.50, cash).
    std::vector<std::tuple<int, std::uint32_t, MoneyAmount>> slots;
    std::vector<std::pair<int, MoneyAmount>> totals;
    std::optional<std::uint8_t> winner;
  };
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
    auto bench = fresh_game();
    Game& game = bench->game;
    game.state.prices[0] = dollars(0, 999, 50);
    for (const auto& [slot, count, cash] : c.slots) {
      game.state.holdings[slot][0] = shares(count);
      game.state.cash[slot] = cash;
    }
    game.compute_totals();
    for (const auto& [slot, total] : c.totals) EXPECT_EQ(game.state.total[slot], total) << slot;
    EXPECT_EQ(game.state.winner_slot, c.winner);
  }
}

TEST(ComputeTotals, WinnerMarkSurvivesAFallBelowTheMark) {
  auto bench = fresh_game();
  Game& game = bench->game;
  game.state.cash[1] = dollars(100, 0, 0);
  game.compute_totals();
  ASSERT_EQ(game.state.winner_slot, 1);
  game.state.cash[1] = dollars(5, 0, 0);
  game.compute_totals();
  EXPECT_EQ(game.state.winner_slot, 1);
}

// --- trades ---------------------------------------------------------------------

void select(Game& game, int slot, int area, std::uint32_t count) {
  game.current_player = static_cast<std::uint16_t>(slot);
  game.selected_area = static_cast<std::uint16_t>(area);
  game.quantity = {static_cast<std::uint16_t>(count / 1000),
                   static_cast<std::uint16_t>(count % 1000)};
  game.locate_holding();
  game.locate_player_money();
  game.locate_price();
}

TEST(ComputeCost, QuantityTimesPriceExactToTheCent) {
  struct Case {
    std::uint32_t count;
    MoneyAmount price;
    MoneyAmount cost;
  };
  const std::vector<Case> cases = {
      {333, dollars(0, 12, 34), dollars(4, 109, 22)},
      {70, dollars(0, 10, 0), dollars(0, 700, 0)},
      {9999, dollars(0, 0, 1), dollars(0, 99, 99)},
      {0, dollars(0, 12, 34), dollars(0, 0, 0)},
      {9999, dollars(0, 999, 99), dollars(9998, 900, 1)},
      {1, dollars(0, 700, 1), dollars(0, 700, 1)},
      {2500, dollars(0, 1200, 40), dollars(3001, 0, 0)},  // a price past $999.99
  };
  for (const Case& c : cases) {
    auto bench = fresh_game();
    Game& game = bench->game;
    game.state.prices[4] = c.price;
    game.accumulator = dollars(9, 9, 9);
    select(game, 0, 5, c.count);
    game.compute_cost();
    EXPECT_EQ(game.accumulator, c.cost) << c.count << " shares";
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto bench = fresh_game();
    Game& game = bench->game;
    game.state.prices[2] = c.price;
    game.state.cash[3] = c.cash;
    game.state.holdings[3][2] = shares(c.held);
    game.compute_totals();
    const MoneyAmount total_before = game.state.total[3];
    select(game, 3, 3, c.count);
    game.compute_cost();
    c.buy ? game.buy_shares() : game.sell_shares();
    EXPECT_EQ(game.state.cash[3], c.cash_after);
    EXPECT_EQ(game.state.holdings[3][2], shares(c.held_after));
    game.compute_totals();
    EXPECT_EQ(game.state.total[3], total_before) << "a trade at the price keeps the total";
    // Nobody else's money moves.
    EXPECT_EQ(game.state.cash[2], dollars(5, 0, 0));
    EXPECT_EQ(game.state.holdings[3][1], Holding{});
  }
}

TEST(ParseQuantity, TypedDigitsToAWholeNumberThenThousandsAndUnits) {
  struct Case {
    const char* digits;
    std::uint16_t whole;
    std::uint16_t thousands, units;
  };
  const std::vector<Case> cases = {
      {"", 0, 0, 0},
      {"0042", 42, 0, 42},
      {"7", 7, 0, 7},
      {"1000", 1000, 1, 0},
      {"9999", 9999, 9, 999},
      {"70", 70, 0, 70},
      {"99999", 65535, 65, 535},  // longer than play allows: the word's largest
  };
  auto bench = fresh_game();
  Game& game = bench->game;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digits);
    game.digit_count = static_cast<std::uint16_t>(std::strlen(c.digits));
    std::memcpy(game.digit_buffer.data(), c.digits, game.digit_count);
    game.quantity = {1, 1};
    game.parse_quantity();
    EXPECT_EQ(game.quantity.thousands, c.whole);
    game.split_quantity();
    EXPECT_EQ(game.quantity.thousands, c.thousands);
    EXPECT_EQ(game.quantity.units, c.units);
  }
}

TEST(NormaliseAccumulator, CarriesCentsAndUnits) {
  struct Case {
    MoneyAmount before, after;
  };
  const std::vector<Case> cases = {
      {dollars(0, 999, 150), dollars(1, 0, 50)},
      {dollars(2, 1998, 198), dollars(3, 999, 98)},
      {dollars(0, 0, 99), dollars(0, 0, 99)},
      {dollars(7, 2500, 0), dollars(9, 500, 0)},
      {dollars(65535, 999, 100), dollars(65535, 999, 99)},  // at the form's end
  };
  auto bench = fresh_game();
  for (const Case& c : cases) {
    bench->game.accumulator = c.before;
    bench->game.normalise_accumulator();
    EXPECT_EQ(bench->game.accumulator, c.after);
  }
}

// --- beyond play: the largest amount the form holds -----------------------------

constexpr MoneyAmount largest = {65535, 999, 99};
constexpr Holding most_shares = {65535, 999, 0};

TEST(Saturation, ResultsPastTheLargestAmountStopThere) {
  struct Case {
    const char* label;
    void (*run)(Game&);
    bool (*check)(const Game&);
  };
  const std::vector<Case> cases = {
      {"valuing the most shares at the highest price",
       [](Game& g) {
         g.state.holdings[0][0] = most_shares;
         g.state.prices[0] = {0, 65535, 99};
         g.compute_totals();
       },
       [](const Game& g) {
         return g.state.holding_values[0][0] == largest && g.state.equities[0] == largest &&
                g.state.total[0] == largest && g.state.winner_slot == 0;
       }},
      {"equities summed over seven areas",
       [](Game& g) {
         for (int area = 0; area < area_count; ++area) {
           g.state.holdings[1][area] = {20000, 0, 0};
           g.state.prices[area] = {0, 1, 0};
         }
         g.value_holdings();
       },
       [](const Game& g) {
         return g.state.holding_values[1][6] == MoneyAmount{20000, 0, 0} &&
                g.state.equities[1] == largest;
       }},
      {"a total of largest equities and some cash",
       [](Game& g) {
         g.state.holdings[2][0] = {65535, 0, 0};
         g.state.prices[0] = {0, 1, 0};
         g.state.cash[2] = {1, 0, 0};
         g.compute_totals();
       },
       [](const Game& g) {
         return g.state.equities[2] == MoneyAmount{65535, 0, 0} && g.state.total[2] == largest;
       }},
      {"the cost of the most shares",
       [](Game& g) {
         g.state.prices[0] = {0, 2, 0};
         select(g, 0, 1, 0);
         g.quantity = {65535, 999};
         g.compute_cost();
       },
       [](const Game& g) { return g.accumulator == largest; }},
      {"selling into full cash",
       [](Game& g) {
         g.state.cash[0] = largest;
         g.state.holdings[0][0] = shares(1);
         select(g, 0, 1, 1);
         g.compute_cost();
         g.sell_shares();
       },
       [](const Game& g) {
         return g.state.cash[0] == largest && g.state.holdings[0][0] == Holding{};
       }},
      {"buying onto the most shares",
       [](Game& g) {
         g.state.holdings[0][0] = most_shares;
         g.state.prices[0] = {0, 0, 1};
         select(g, 0, 1, 1);
         g.compute_cost();
         g.buy_shares();
       },
       [](const Game& g) {
         return g.state.holdings[0][0] == most_shares && g.state.cash[0] == MoneyAmount{4, 999, 99};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto bench = fresh_game();
    c.run(bench->game);
    EXPECT_TRUE(c.check(bench->game));
  }
}

// --- a long random run against plain integers --------------------------------------

std::int64_t cents_of(const MoneyAmount& a) {
  return (a.thousands * 1000ll + a.units) * 100 + a.cents;
}
std::int64_t count_of(const Holding& h) { return h.thousands * 1000ll + h.units; }

bool normalised(const MoneyAmount& a) { return a.units < 1000 && a.cents < 100; }

TEST(MoneyProperty, RandomTradesDividendsAndPriceMovesMatchPlainIntegers) {
  auto bench = fresh_game();
  Game& game = bench->game;
  std::mt19937 random(20240611u);
  const auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  std::int64_t cash[slot_count];
  std::int64_t held[slot_count][area_count] = {};
  std::int64_t price[area_count];
  for (auto& c : cash) c = 500000;
  for (auto& p : price) p = 1000;
  constexpr int magnitudes[] = {25, 50, 100, 200, 250};
  constexpr std::int64_t max_held = 30000;
  constexpr std::int64_t max_cash = 1'000'000'000;  // $10,000,000.00

  for (int step = 0; step < 40000; ++step) {
    const int slot = pick(0, slot_count - 1);
    const int area = pick(1, area_count);
    switch (pick(0, 3)) {
      case 0: {  // buy what the cash allows, up to four digits
        const std::int64_t most = std::min<std::int64_t>(
            {9999, cash[slot] / price[area - 1], max_held - held[slot][area - 1]});
        if (most <= 0) break;
        const auto count = static_cast<std::uint32_t>(pick(1, static_cast<int>(most)));
        select(game, slot, area, count);
        game.compute_cost();
        ASSERT_EQ(cents_of(game.accumulator), count * price[area - 1]);
        game.buy_shares();
        cash[slot] -= count * price[area - 1];
        held[slot][area - 1] += count;
        break;
      }
      case 1: {  // sell part of a holding
        const std::int64_t most = std::min<std::int64_t>(9999, held[slot][area - 1]);
        if (most == 0) break;
        const auto count = static_cast<std::uint32_t>(pick(1, static_cast<int>(most)));
        select(game, slot, area, count);
        game.compute_cost();
        game.sell_shares();
        cash[slot] += count * price[area - 1];
        held[slot][area - 1] -= count;
        break;
      }
      case 2: {  // a dividend at the row the chance counters stand on
        for (int polls = pick(0, 34); polls > 0; --polls) game.counters.step();
        const std::uint16_t expected_rate = game.dividend_rate(area);
        bool within_play = true;  // the form's limit is tested on its own
        for (int s = 0; s < slot_count; ++s) {
          within_play = within_play && cash[s] + held[s][area - 1] * expected_rate < max_cash;
        }
        if (!within_play) break;
        const std::uint16_t rate = game.pay_dividend(area);
        ASSERT_EQ(rate, expected_rate);
        for (int s = 0; s < slot_count; ++s) cash[s] += held[s][area - 1] * rate;
        break;
      }
      default: {  // a price movement, up or down
        const int magnitude = magnitudes[pick(0, 4)];
        if (pick(0, 1) == 0) {
          game.state.movements[area - 1] = static_cast<MovementWord>(magnitude);
          game.apply_gain(area);
          price[area - 1] += magnitude;
        } else {
          game.state.movements[area - 1] = static_cast<MovementWord>(0x0800 + magnitude);
          const bool refused = magnitude / 100 >= price[area - 1] / 100;
          ASSERT_EQ(game.apply_loss(area), !refused);
          if (!refused) price[area - 1] -= magnitude;
        }
      }
    }
    for (int s = 0; s < slot_count; ++s) {
      ASSERT_TRUE(normalised(game.state.cash[s])) << "step " << step;
      ASSERT_EQ(cents_of(game.state.cash[s]), cash[s]) << "step " << step << " slot " << s;
      for (int a = 0; a < area_count; ++a) {
        ASSERT_LT(game.state.holdings[s][a].units, 1000);
        ASSERT_EQ(count_of(game.state.holdings[s][a]), held[s][a]);
      }
    }
    for (int a = 0; a < area_count; ++a) {
      const MoneyAmount& p = game.state.prices[a];
      ASSERT_EQ(p.thousands, 0);
      ASSERT_LT(p.cents, 100);
      ASSERT_GE(price[a], 1);
      ASSERT_EQ(p.units * 100ll + p.cents, price[a]);
    }
    if (step % 16 == 0) {
      game.compute_totals();
      for (int s = 0; s < slot_count; ++s) {
        std::int64_t equities = 0;
        for (int a = 0; a < area_count; ++a) {
          const std::int64_t value = held[s][a] * price[a];
          ASSERT_TRUE(normalised(game.state.holding_values[s][a]));
          ASSERT_EQ(cents_of(game.state.holding_values[s][a]), value);
          equities += value;
        }
        ASSERT_TRUE(normalised(game.state.equities[s]));
        ASSERT_EQ(cents_of(game.state.equities[s]), equities);
        ASSERT_TRUE(normalised(game.state.total[s]));
        ASSERT_EQ(cents_of(game.state.total[s]), equities + cash[s]);
      }
    }
  }
}

}  // namespace
}  // namespace td
