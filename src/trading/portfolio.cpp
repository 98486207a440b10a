// The portfolio screen and the buy/sell/hold dialogue of every human player.
#include <algorithm>
#include <limits>

#include "control/game.hpp"
#include "core/keys.hpp"

namespace td {
namespace {

// Messages of the portfolio screen.
constexpr int heading_message = 25;
constexpr int column_headings_message = 26;
constexpr int market_value_message = 27;
constexpr int cash_on_hand_message = 28;
constexpr int action_prompt_message = 29;
constexpr int buy_area_prompt_message = 31;
constexpr int buy_quantity_prompt_message = 32;
constexpr int sell_area_prompt_message = 33;
constexpr int sell_quantity_prompt_message = 34;
constexpr int not_enough_money_message = 36;
constexpr int not_enough_shares_message = 37;
constexpr int first_area_name_message = 18;  // "1. Metals" to "7. Industrials"

// Message 32 keeps "Enter # of shares to BUY (Maximum is " and gets the
// maximum and its closing characters written from here on.
constexpr int maximum_position = 37;

// Rectangle that erases the player's name in the heading.
constexpr int name_rect = 9;

// Keys of the dialogue, after the B/S/H answer is upper-cased.
constexpr std::uint8_t key_buy = 'B';
constexpr std::uint8_t key_sell = 'S';
constexpr std::uint8_t key_hold = 'H';  // the Up arrow arrives as the same code

// The most shares one purchase offers, and the thousands of cash counted for it.
constexpr std::uint32_t purchase_cap = 5000;
constexpr std::uint16_t counted_thousands_cap = 50;
// An entry of this many digits or more is refused at Enter.
constexpr std::uint16_t refused_digit_count = 5;

}  // namespace

void Game::run_portfolio_turns() {
  row_step = 1;
  current_player = 0;
  first_prompt_done = false;

  // The parts that stay for the whole phase, composed in the hidden page.
  screen.draw_plain_background();
  screen.text_colour = colour::black;
  screen.print_at(3, 28, heading_message);
  draw_portfolio_box();
  print_area_names();
  print_price_column();
  screen.print_at(5, 15, column_headings_message);
  screen.print_at(16, 15, market_value_message);
  screen.print_at(17, 15, cash_on_hand_message);

  for (;;) {
    // Player start: the name of the portfolio's owner.
    screen.print_at(3, 44, msg::first_name + current_player);

    if (current_player == computer_slot) {
      screen.clear_portfolio_fields();
      computer_turn();
      compute_totals();
      print_shares_column();
      print_value_column();
      print_market_value();
      print_cash_on_hand();
      break;
    }

    // One human player's turn: show the portfolio, then B, S or H.
    for (;;) {
      compute_totals();
      print_shares_column();
      print_value_column();
      print_market_value();
      print_cash_on_hand();
      screen.print_at(19, 15, action_prompt_message);

      if (!first_prompt_done) {
        // This key only leaves the scoreboard; from here on the phase draws
        // on the displayed page.
        first_prompt_done = true;
        wait_key();
        show_draw_page();
      }

      do {
        ring_bell();
        action_letter = key::upper_case(wait_key());
      } while (action_letter != key_buy && action_letter != key_sell && action_letter != key_hold);

      if (action_letter == key_hold) break;
      if (action_letter == key_buy) {
        buy_dialogue();
      } else {
        sell_dialogue();
      }
      screen.clear_portfolio_fields();
    }

    // Next player: the next human, then the computer when it plays.
    ++current_player;
    if (current_player == state.player_count && state.computer_plays == 'Y') {
      current_player = computer_slot;
    } else if (current_player >= state.player_count) {
      break;
    }
    screen.clear_portfolio_fields();
    screen.fill_table_rect(name_rect);
  }

  screen.print_at(23, 34, msg::proceed_with_game);
}

void Game::buy_dialogue() {
  prompt_position = {15, 21};
  screen.print_at(prompt_position.row, prompt_position.column, buy_area_prompt_message);
  read_area_digit();
  compute_max_buyable();
  prompt_position = {15, 22};
  screen.print_at(prompt_position.row, prompt_position.column, buy_quantity_prompt_message);
  read_quantity();
  buy_shares();
}

void Game::sell_dialogue() {
  prompt_position = {15, 21};
  screen.print_at(prompt_position.row, prompt_position.column, sell_area_prompt_message);
  read_area_digit();
  load_sell_limit();
  prompt_position = {15, 22};
  screen.print_at(prompt_position.row, prompt_position.column, sell_quantity_prompt_message);
  read_quantity();
  sell_shares();
}

// The prompt has just been printed, so it is still the current message: the
// input cursor stands right after its two trailing spaces.
void Game::read_area_digit() {
  screen.input_row = prompt_position.row;
  screen.input_col = static_cast<std::uint8_t>(prompt_position.column +
                                               screen.messages.length(screen.current_message));
  std::uint8_t key = wait_key();
  while (key < '1' || key > '7') {
    screen.current_message = msg::illegal_number;
    key = show_error();
  }
  screen.echo_char(key);
  selected_area = key & 0x0F;
}

// Digits are echoed one cell after another from one cell beyond the
// prompt. Only the first ten are kept: a further digit is ignored, neither
// stored nor echoed, since any entry of five digits or more is refused anyway.
void Game::read_quantity() {
  screen.input_row = prompt_position.row;
  screen.input_col = static_cast<std::uint8_t>(prompt_position.column +
                                               screen.messages.length(screen.current_message));
  digit_count = 0;
  std::uint8_t key = wait_key();
  for (;;) {
    if (key == key::backspace) {
      if (digit_count > 0) {
        --digit_count;
        screen.text_colour = colour::light_cyan;
        screen.echo_char(solid_block_code);
        --screen.input_col;
        screen.text_colour = colour::black;
      }
      key = wait_key();
      continue;
    }
    if (key == key::space) {
      key = wait_key();
      continue;
    }
    if (key >= '0' && key <= '9') {
      if (digit_count < digit_buffer.size()) {
        digit_buffer[digit_count] = static_cast<char>(key);
        ++digit_count;
        ++screen.input_col;
        screen.echo_char(key);
      }
      key = wait_key();
      continue;
    }
    if (key != key::enter) {
      screen.current_message = msg::illegal_number;
      key = show_error();
      continue;
    }

    // Enter: the checks, in order; the first that fails refuses the entry.
    bool refused = digit_count >= refused_digit_count;
    if (!refused) {
      parse_quantity();
      refused = quantity.thousands > share_limit;
    }
    if (!refused) {
      locate_price();
      split_quantity();
      compute_cost();
      locate_holding();
      locate_player_money();
      refused = action_letter == key_buy ? amount_below(*located_cash, accumulator)
                                         : holding_below(*located_holding, quantity);
    }
    if (!refused) return;

    // The digits stay typed, so the Backspace the message asks for both
    // dismisses it and erases the last digit.
    screen.current_message =
        action_letter == key_buy ? not_enough_money_message : not_enough_shares_message;
    key = show_error();
  }
}

void Game::compute_max_buyable() {
  locate_player_money();
  locate_price();
  const MoneyAmount& cash = *located_cash;
  const std::uint64_t counted_thousands = std::min(cash.thousands, counted_thousands_cap);
  const std::uint64_t counted_cents = (counted_thousands * 1000u + cash.units) * 100u + cash.cents;
  const std::uint64_t most =
      std::min<std::uint64_t>(counted_cents / price_in_cents(*located_price), purchase_cap);
  share_limit = static_cast<std::uint16_t>(most);

  // The maximum without leading zeros, then "):  ".
  char digits[8];
  int digit_total = 0;
  std::uint32_t rest = share_limit;
  do {
    digits[digit_total++] = static_cast<char>('0' + rest % 10u);
    rest /= 10u;
  } while (rest != 0);
  char* text = screen.messages.characters(buy_quantity_prompt_message) + maximum_position;
  int position = 0;
  while (digit_total > 0) text[position++] = digits[--digit_total];
  for (const char closing : {')', ':', ' ', ' '}) text[position++] = closing;
  screen.messages.set_length(buy_quantity_prompt_message,
                             static_cast<std::uint16_t>(maximum_position + position));
}

// share_limit is one 16-bit word, and a holding can exceed it. The limit
// saturates at the word's largest value rather than wrapping: no typed entry
// (four digits at most) comes near it, and the holding itself is compared
// with the quantity exactly when Enter is checked, so nothing held is lost.
void Game::load_sell_limit() {
  locate_holding();
  share_limit = static_cast<std::uint16_t>(std::min<std::uint64_t>(
      shares_of(*located_holding), std::numeric_limits<std::uint16_t>::max()));
}

void Game::print_price_column() {
  screen.cursor_row = 7;
  screen.cursor_col = 31;
  print_amount_column(state.prices.data(), area_count);
}

void Game::print_shares_column() {
  screen.cursor_row = 7;
  screen.cursor_col = 45;
  whole_part_only = true;
  print_amount_column(state.holdings[current_player].data(), area_count);
}

void Game::print_value_column() {
  screen.cursor_row = 7;
  screen.cursor_col = 55;
  print_amount_column(state.holding_values[current_player].data(), area_count);
}

void Game::print_market_value() {
  screen.cursor_row = 16;
  screen.cursor_col = 29;
  print_amount_column(&state.equities[current_player], 1);
}

void Game::print_cash_on_hand() {
  screen.cursor_row = 17;
  screen.cursor_col = 29;
  print_amount_column(&state.cash[current_player], 1);
}

void Game::print_area_names() {
  for (int area = 0; area < area_count; ++area) {
    screen.print_at(7 + area, 15, first_area_name_message + area);
  }
}

void Game::draw_portfolio_box() { screen.draw_frame(4, 13, 14, 67); }

}  // namespace td
