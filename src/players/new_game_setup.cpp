// SPDX-License-Identifier: GPL-3.0-or-later
#include "players/new_game_setup.hpp"

#include "core/keys.hpp"
#include "market/market_model.hpp"
#include "market/market_session.hpp"

namespace td {
namespace {

// Builds the state a new game starts from and runs the set-up screen that fills in its players.
// new_game_state sets money, headline and figure without touching the console; run_set_up then
// draws the screen and lets three readers put the count, the names and the computer's answer into
// that state. The count has to come first, because the name loop and the rows below it depend on
// it.
constexpr std::uint16_t starting_cash_thousands = 5;  // $5,000.00
constexpr std::uint16_t starting_price_dollars = 10;  // $10.00

constexpr Cell count_prompt_cell{3, 2};
constexpr Cell count_input_cell{3, 31};
constexpr Cell names_prompt_cell{5, 2};
constexpr int first_name_row = 5;  // player k's name on row 4 + k
constexpr int player_number_column = 32;
constexpr int name_column = 35;
constexpr std::size_t name_width = 20;
constexpr int computer_question_column = 2;
constexpr int computer_answer_column = 38;

// A name may hold ".", space, and "A" to "z" (the letters and the six signs
// between the two cases).
constexpr bool allowed_in_name(std::uint8_t key) {
  return key == '.' || key == ' ' || (key >= 'A' && key <= 'z');
}

void read_player_count(Console& console, GameState& state) {
  // show_error hands back the next key, so the loop keeps judging keys until one from '1' to '4'
  // comes. Only then is subtracting '0' right: '3' gives 3.
  std::uint8_t key = console.wait_key();
  while (key < '1' || key > '4') key = console.show_error(Message::illegal_number);
  console.screen.draw_char(count_input_cell, key, text_colour);
  state.player_count = key - '0';
  console.players_counted = true;
}

// Typed into the row, one cell after another; Backspace takes back the last
// character. Enter ends a name that has at least one.
std::string read_name(Console& console, int row) {
  Screen& screen = console.screen;
  std::string name;
  Cell input{row, name_column};
  std::uint8_t key = console.wait_key();
  // At the top, key is either newly read or the one show_error returned. The refusing branches
  // continue past the wait at the bottom, so the key that answers an error is judged like any
  // other and is not lost.
  for (;;) {
    if (key == key::enter) {
      if (!name.empty()) return name;
      key = console.show_error(Message::must_have_name);
      continue;
    }
    if (key == key::backspace) {
      if (!name.empty()) {
        name.pop_back();
        --input.column;
        screen.erase_cell(input);
      }
    } else if (allowed_in_name(key)) {
      // Tested before the append: twenty characters fill columns 35 to 54 and the next is refused.
      // Enter and Backspace are handled earlier, so a full name can still be ended or shortened.
      if (name.size() == name_width) {
        key = console.show_error(Message::name_too_long);
        continue;
      }
      name += static_cast<char>(key);
      screen.draw_char(input, key, text_colour);
      ++input.column;
    } else {
      key = console.show_error(Message::illegal_character);
      continue;
    }
    key = console.wait_key();
  }
}

void read_player_names(Console& console, GameState& state) {
  console.screen.print(names_prompt_cell, Message::names_prompt, text_colour);
  for (int k = 1; k <= state.player_count; ++k) {
    const int row = first_name_row + k - 1;
    console.screen.print({row, player_number_column}, std::to_string(k) + ". ", text_colour);
    state.names[static_cast<std::size_t>(k - 1)] = read_name(console, row);
  }
}

void ask_computer_player(Console& console, GameState& state) {
  // One row stays free under the last name: with two players the names are on rows 5 and 6 and the
  // question is on row 8.
  const int row = 6 + state.player_count;
  console.screen.print({row, computer_question_column}, Message::computer_question, text_colour);
  std::uint8_t answer = key::upper_case(console.wait_key());
  while (answer != 'Y' && answer != 'N') {
    answer = key::upper_case(console.show_error(Message::must_be_yes_or_no));
  }
  state.computer_plays = answer == 'Y';
  console.screen.draw_char({row, computer_answer_column}, answer, text_colour);
}

}  // namespace

GameState new_game_state(const ChanceCounters& chance) {
  GameState state;
  // Fills the cash of every slot, the computer's too, before it is known who plays, so
  // ask_computer_player has only a flag to set.
  for (MoneyAmount& cash : state.cash) cash.thousands = starting_cash_thousands;
  for (MoneyAmount& price : state.prices) price.units = starting_price_dollars;
  merge_headline(state, chance.headline);
  state.session_figure = animal_for(chance.dividend_row);
  return state;
}

void run_set_up(Console& console, GameState& state) {
  Screen& screen = console.screen;
  screen.draw_plain_background();
  screen.draw_figure(Figure::bull, FigurePlace::new_game_bull);
  screen.draw_figure(Figure::bear, FigurePlace::title_bear);
  screen.print(count_prompt_cell, Message::player_count_prompt, text_colour);
  console.ring_bell();
  console.wait_key();  // leaves the title screen
  // The readers that follow draw with no further page call until the end, so what they draw goes
  // on the page shown here.
  console.show_draw_page();
  console.ring_bell();
  read_player_count(console, state);
  read_player_names(console, state);
  ask_computer_player(console, state);
  screen.print({8 + state.player_count, 2}, Message::proceed_with_title, text_colour);
  console.show_and_swap_pages();
  console.ring_bell();
}

}  // namespace td
