// SPDX-License-Identifier: GPL-3.0-or-later
#include "market/market_session.hpp"

#include <string>

#include "core/money.hpp"
#include "market/market_model.hpp"

namespace td {
namespace {

constexpr Cell title_cell{2, 31};
constexpr int heading_column = 1;
constexpr int line_column = 4;
constexpr Cell proceed_cell{23, 34};

// Goes through all the slots and credits each with its share count times the rate: 100 shares at
// 225 cents add 22500 cents, or $225.00.
void pay_dividend(GameState& state, int area, unsigned rate) {
  for (std::size_t slot = 0; slot < slot_count; ++slot) {
    const MoneyAmount paid =
        amount_from_cents(shares_of(state.holding(static_cast<int>(slot), area)) * rate);
    state.cash[slot] = add_amounts(state.cash[slot], paid);
  }
}

// Cents (below $10.00) as dollars and cents: "2.50".
std::string dollars_and_cents(unsigned cents) {
  // One digit comes from each division, so a zero in the middle is kept: 205 gives 2, then 0, then
  // 5, as "2.05". From 1000 on the first character would no longer be a digit.
  return {static_cast<char>('0' + cents / 100u), '.', static_cast<char>('0' + cents % 100u / 10u),
          static_cast<char>('0' + cents % 10u)};
}

// A list's heading and its lines; returns the row where one more line would go.
int print_list(Screen& screen, int heading_row, Message heading, Message prefix,
               const std::vector<SessionReport::PriceChange>& changes) {
  screen.print({heading_row, heading_column}, heading, text_colour);
  // With no changes the loop does nothing and the row just under the heading is returned.
  int row = heading_row + 1;
  for (const auto& change : changes) {
    Cell at = screen.print({row, line_column}, area_name(change.area), text_colour);
    at = screen.print(at, prefix, text_colour);
    screen.print(at, dollars_and_cents(change.cents), text_colour);
    ++row;
  }
  return row;
}

}  // namespace

// The order matters: dividends and price changes use the old movements, and only then are the
// movements, headline and portrait replaced for the next round.
SessionReport apply_session(GameState& state, const ChanceCounters& chance) {
  SessionReport report;
  int d = 0;
  // The counters hold areas from 0, while the state and the dividend table take them from 1. If
  // both counters name one area, it pays twice.
  for (const int index : {chance.first_dividend_area, chance.second_dividend_area}) {
    const int area = index + 1;
    const unsigned rate = dividend_rate(chance.dividend_row, area);
    pay_dividend(state, area, rate);
    report.dividends[static_cast<std::size_t>(d++)] = {area, rate};
  }
  for (int area = 1; area <= area_count; ++area) {
    const Movement movement = state.movement_of(area);
    if (!is_rise(movement)) continue;
    apply_rise(state, area);
    // Lists the movement's full cents, even where the price stopped at its largest value.
    report.gainers.push_back({area, movement.cents});
  }
  for (int area = 1; area <= area_count; ++area) {
    const Movement movement = state.movement_of(area);
    // apply_drop runs only for a drop, and its false result keeps a refused drop out of the list.
    if (is_drop(movement) && apply_drop(state, area))
      report.losers.push_back({area, movement.cents});
  }

  // The counters stand as they were at the last key of the portfolio turns.
  report.figure = state.session_figure;
  state.news_portrait = animal_for(chance.dividend_row);
  state.paper_headline = chance.headline;
  // The movements just applied are cleared before the merge, or they would move the prices again
  // next session. The merge also comes after the price changes, so its low-price test sees the new
  // prices.
  state.movements.fill(still);
  merge_headline(state, state.paper_headline);
  // Overwritten only after the report has taken the old figure, so this session's screen and the
  // new newspaper can show different animals.
  state.session_figure = state.news_portrait;
  return report;
}

// Rows follow from the title's row 2: dividends in 4 and 5, the gainers' heading in 7. Three
// gainers fill 8 to 10, which puts the losers' heading in 12. An area is in one list at most, so
// seven changes end by row 16, above the prompt in row 23.
void draw_market_session(Screen& screen, const SessionReport& report) {
  screen.draw_plain_background();
  screen.print(title_cell, Message::session_title, text_colour);
  screen.print({title_cell.row + 1, heading_column}, Message::dividends_heading, text_colour);
  int row = title_cell.row + 1;
  for (const auto& dividend : report.dividends) {
    ++row;
    Cell at = screen.print({row, line_column}, area_name(dividend.area), text_colour);
    at = screen.print(at, Message::dividend_prefix, text_colour);
    screen.print(at, dollars_and_cents(dividend.cents), text_colour);
  }
  // The gainers' heading two rows below the last dividend; the losers' one
  // row below where another gainer would have gone.
  const int after_gainers =
      print_list(screen, row + 2, Message::gainers_heading, Message::rise_prefix, report.gainers);
  print_list(screen, after_gainers + 1, Message::losers_heading, Message::drop_prefix,
             report.losers);
  screen.print(proceed_cell, Message::proceed_with_game, text_colour);
  if (report.figure == Animal::bull) {
    screen.draw_figure(Figure::mirrored_bull, FigurePlace::session_mirrored_bull);
  } else {
    screen.draw_figure(Figure::bear, FigurePlace::session_bear);
  }
}

}  // namespace td
