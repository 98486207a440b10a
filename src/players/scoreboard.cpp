// SPDX-License-Identifier: GPL-3.0-or-later
#include "players/scoreboard.hpp"

#include <span>

#include "trading/money.hpp"
#include "trading/money_text.hpp"

namespace td {
namespace {

// Sets out the players' worth as a table and, when a winner is set, ends the game from there. The
// totals are computed first, then the money columns and the names are printed, with line_row
// keeping a slot's name and the computer's amounts on the same row. Without a winner the function
// returns to its caller; with one it waits for two keys and leaves by throwing Restart.
constexpr Cell title_cell{3, 33};
constexpr Cell headings_cell{5, 9};
constexpr int first_line_row = 7;
constexpr int row_step = 2;
constexpr int name_column = 9;
constexpr int equities_column = 34;
constexpr int cash_column = 46;
constexpr int total_column = 60;
constexpr Cell announcement_cell{18, 0};
constexpr Cell winner_name_cell{22, 31};
constexpr Cell proceed_cell{23, 34};

// The row of a slot's line: the humans two rows apart, then the computer.
int line_row(const GameState& state, int slot) {
  // The computer's line follows the last human's whatever its slot number: with two humans they
  // take rows 7 and 9 and the computer row 11.
  return first_line_row + row_step * (slot == computer_slot ? state.player_count : slot);
}

std::string_view name_of(const GameState& state, int slot) {
  if (slot == computer_slot) return text_of(Message::computer_name);
  return state.names[static_cast<std::size_t>(slot)];
}

void print_money_column(Screen& screen, const GameState& state,
                        const std::array<MoneyAmount, slot_count>& records, int column,
                        AmountShown shown) {
  // Only the slots in play are taken. The computer's record sits at its own fixed index, not right
  // after the last human, so it is printed as a separate column of one.
  const std::span<const MoneyAmount> humans(records.data(),
                                            static_cast<std::size_t>(state.player_count));
  print_amount_column(screen, {first_line_row, column}, humans, row_step, shown);
  if (state.computer_plays) {
    print_amount_column(screen, {line_row(state, computer_slot), column},
                        std::span(&records[computer_slot], 1), row_step, shown);
  }
}

}  // namespace

void show_scoreboard(Console& console, GameState& state) {
  Screen& screen = console.screen;
  screen.draw_plain_background();
  screen.print(title_cell, Message::scoreboard_title, text_colour);
  const int lines = state.player_count + (state.computer_plays ? 1 : 0);
  // With three lines the last is on row 11 and the frame ends on row 12, just beneath it.
  screen.draw_frame({4, 7}, {6 + row_step * lines, 72});
  // Has to come before the total column is printed from state.total.
  compute_totals(state);
  print_money_column(screen, state, state.equities, equities_column, AmountShown::whole_dollars);
  print_money_column(screen, state, state.cash, cash_column, AmountShown::whole_field);
  print_money_column(screen, state, state.total, total_column, AmountShown::whole_field);
  screen.print(headings_cell, Message::scoreboard_headings, text_colour);
  for (int slot = 0; slot < slot_count; ++slot) {
    if (slot_plays(state, slot)) {
      screen.print({line_row(state, slot), name_column}, name_of(state, slot), text_colour);
    }
  }
  if (!state.winner_slot) {
    screen.print(proceed_cell, Message::proceed_with_game, text_colour);
    return;
  }
  screen.print(announcement_cell, Message::winner_announcement, text_colour);
  screen.print(winner_name_cell, name_of(state, *state.winner_slot), text_colour);
  console.wait_key();
  console.show_draw_page();
  console.wait_key();
  throw Restart{};
}

}  // namespace td
