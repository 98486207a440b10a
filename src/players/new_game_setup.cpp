// The new-game reset and the set-up dialogue: player count, names and
// whether the computer plays.
#include <cstring>

#include "control/game.hpp"
#include "core/keys.hpp"

namespace td {
namespace {

constexpr int name_width = 20;
constexpr std::uint16_t starting_cash_thousands = 5;  // $5,000.00
constexpr std::uint16_t starting_price_dollars = 10;  // $10.00

constexpr int msg_player_count = 1;
constexpr int msg_enter_names = 2;
constexpr int msg_computer_question = 3;
constexpr int msg_illegal_character = 10;
constexpr int msg_name_too_long = 11;
constexpr int msg_must_have_name = 12;
constexpr int msg_must_be_yes_or_no = 14;

constexpr std::uint8_t name_first_col = 35;

// The keys a name may hold: ".", space, and "A" to "z" (the letters and the
// six signs between the two cases).
constexpr bool allowed_in_name(std::uint8_t key) {
  return key == '.' || key == ' ' || (key >= 'A' && key <= 'z');
}

}  // namespace

void Game::reset_game_state() {
  for (int slot = 0; slot < slot_count - 1; ++slot) {
    std::memset(screen.messages.characters(msg::first_name + slot), ' ', name_width);
  }
  state.equities.fill({});
  state.cash.fill({});
  state.total.fill({});
  for (auto& row : state.holdings) row.fill({});
  for (auto& row : state.holding_values) row.fill({});
  state.prices.fill({});
  for (MoneyAmount& cash : state.cash) cash.thousands = starting_cash_thousands;
  for (MoneyAmount& price : state.prices) price.units = starting_price_dollars;
  clear_movements();
  merge_headline(counters.chance_headline);
  state.session_picture_pick = counters.chance_five;
  state.winner_slot.reset();
}

void Game::show_player_count_prompt() {
  screen.text_colour = colour::black;
  screen.input_row = 3;
  screen.input_col = 31;
  screen.print_at(3, 2, msg_player_count);
  ring_bell();
}

void Game::read_player_count() {
  std::uint8_t key = wait_key();
  while (key < '1' || key > '4') {
    screen.current_message = msg::illegal_number;
    key = show_error();
  }
  screen.text_colour = colour::black;
  screen.input_row = 3;
  screen.input_col = 31;
  screen.echo_char(key);
  state.player_count = static_cast<std::uint8_t>(key - '0');
}

void Game::read_player_names() {
  screen.text_colour = colour::black;
  screen.print_at(5, 2, msg_enter_names);
  char* const player_digit = screen.messages.characters(msg::player_number);
  for (int k = 1; k <= state.player_count; ++k) {
    *player_digit = static_cast<char>('0' + k);
    const int row = 4 + k;
    screen.print_at(row, 32, msg::player_number);
    screen.input_row = static_cast<std::uint8_t>(row);
    screen.input_col = name_first_col;
    char* const name = screen.messages.characters(msg::first_name + k - 1);
    int length = 0;

    std::uint8_t key = wait_key();
    for (;;) {
      if (key == key::enter) {
        if (length != 0) break;
        screen.current_message = msg_must_have_name;
        key = show_error();
        continue;
      }
      if (key == key::backspace) {
        if (screen.input_col != name_first_col) {
          --length;
          --screen.input_col;
          name[length] = ' ';
          screen.text_colour = colour::light_cyan;
          screen.echo_char(solid_block_code);
          screen.text_colour = colour::black;
        }
      } else if (allowed_in_name(key)) {
        if (length == name_width) {
          screen.current_message = msg_name_too_long;
          key = show_error();
          continue;
        }
        name[length++] = static_cast<char>(key);
        screen.text_colour = colour::black;
        screen.echo_char(key);
        ++screen.input_col;
      } else {
        screen.current_message = msg_illegal_character;
        key = show_error();
        continue;
      }
      key = wait_key();
    }
  }
}

void Game::ask_computer_player() {
  const int row = 6 + state.player_count;
  screen.text_colour = colour::black;
  screen.input_row = static_cast<std::uint8_t>(row);
  screen.input_col = 38;
  screen.print_at(row, 2, msg_computer_question);
  std::uint8_t answer = key::upper_case(wait_key());
  while (answer != 'Y' && answer != 'N') {
    screen.current_message = msg_must_be_yes_or_no;
    answer = key::upper_case(show_error());
  }
  state.computer_plays = static_cast<char>(answer);
  screen.text_colour = colour::black;
  screen.echo_char(answer);
}

}  // namespace td
