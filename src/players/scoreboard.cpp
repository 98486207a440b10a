// The scoreboard that opens every round, and the winner announcement.
#include "control/game.hpp"

namespace td {
namespace {

constexpr int msg_column_heading = 16;
constexpr int msg_player_scores = 17;

constexpr int first_line_row = 7;
constexpr int name_col = 9;
constexpr int equities_col = 34;
constexpr int cash_col = 46;
constexpr int total_col = 60;
constexpr int winner_name_row = 22;
constexpr int winner_name_col = 31;

}  // namespace

void Game::show_scoreboard() {
  row_step = 2;
  screen.draw_plain_background();
  screen.text_colour = colour::black;
  screen.print_at(3, 33, msg_player_scores);
  draw_scoreboard_frame();
  print_score_columns();
  screen.print_at(5, name_col, msg_column_heading);
  print_name_column();
  if (!state.winner_slot) {
    screen.print_at(23, 34, msg::proceed_with_game);
    return;
  }
  screen.print_at(18, 0, msg::winner_announcement);
  screen.print_at(winner_name_row, winner_name_col, msg::first_name + *state.winner_slot);
  wait_key();
  show_draw_page();
  wait_key();
  restart_program();
}

void Game::draw_scoreboard_frame() {
  int bottom = 6 + 2 * state.player_count;
  if (state.computer_plays == 'Y') bottom += 2;
  screen.draw_frame(4, 7, bottom, 72);
}

void Game::print_score_columns() {
  compute_totals();
  print_equities_column();
  print_cash_column();
  print_total_column();
}

namespace {

// One money column: the human slots two rows apart from row 7, then the
// computer's slot on the row where they stopped.
void print_money_column(Game& game, const std::array<MoneyAmount, slot_count>& records, int col,
                        bool whole_dollars) {
  game.screen.cursor_row = first_line_row;
  game.screen.cursor_col = static_cast<std::uint8_t>(col);
  game.whole_part_only = whole_dollars;
  game.print_amount_column(records.data(), game.state.player_count);
  if (game.state.computer_plays == 'Y') {
    game.whole_part_only = whole_dollars;
    game.print_amount_column(&records[computer_slot], 1);
  }
}

}  // namespace

void Game::print_equities_column() {
  print_money_column(*this, state.equities, equities_col, true);
}

void Game::print_cash_column() { print_money_column(*this, state.cash, cash_col, false); }

void Game::print_total_column() { print_money_column(*this, state.total, total_col, false); }

void Game::print_name_column() {
  for (int slot = 0; slot < state.player_count; ++slot) {
    screen.print_at(first_line_row + 2 * slot, name_col, msg::first_name + slot);
  }
  if (state.computer_plays == 'Y') {
    screen.print_at(first_line_row + 2 * state.player_count, name_col, msg::computer_name);
  }
}

}  // namespace td
