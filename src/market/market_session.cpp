// The market session screen: dividends, gainers and losers, the next headline.
#include "control/game.hpp"

namespace td {
namespace {

constexpr int session_heading_message = 38;  // "THE MARKET SESSION"
constexpr int dividends_message = 39;        // "DIVIDENDS:"
constexpr int gainers_message = 40;          // "MARKET GAINERS:"
constexpr int losers_message = 41;           // "MARKET LOSERS:"
constexpr int rate_message = 50;             // " - 0.00"
constexpr int rise_message = 51;             // " - UP 0.00"
constexpr int drop_message = 52;             // " - DOWN 0.00"

// Where each of those three messages holds its hundreds digit; the tens and
// units follow after the point.
constexpr int rate_hundreds = 3;
constexpr int rise_hundreds = 6;
constexpr int drop_hundreds = 8;

constexpr std::uint8_t heading_col = 1;
constexpr std::uint8_t line_col = 4;

// Writes a value in cents (0-255) as dollars and cents into a message.
void write_cents(MessageTable& messages, int message, int hundreds_position, unsigned cents) {
  char* text = messages.characters(message) + hundreds_position;
  text[0] = static_cast<char>('0' + cents / 100u);
  text[2] = static_cast<char>('0' + cents % 100u / 10u);
  text[3] = static_cast<char>('0' + cents % 10u);
}

// The next listing line: one row down, at the lines' column.
void next_line(Screen& screen) {
  ++screen.cursor_row;
  screen.cursor_col = line_col;
}

// An area's name at the cursor, with the message of its figure after it.
void print_area_line(Screen& screen, int area, int figure_message) {
  screen.current_message = static_cast<std::uint16_t>(msg::area_name_base + area);
  screen.print_message();
  screen.current_message = static_cast<std::uint16_t>(figure_message);
  screen.print_message();
}

}  // namespace

void Game::run_market_session() {
  screen.draw_plain_background();
  screen.text_colour = colour::black;
  screen.print_at(2, 31, session_heading_message);
  show_dividends();
  show_gainers();
  show_losers();

  // The chance values stand as they were at the last key of the portfolio
  // turns: they pick the next headline and the newspaper's portrait.
  state.news_picture_pick = counters.chance_five;
  state.paper_headline = counters.chance_headline;
  clear_movements();
  merge_headline(state.paper_headline);

  screen.print_at(23, 34, msg::proceed_with_game);
  if (state.session_picture_pick >= 2) {
    screen.place_figure(1, mirrored_bull_first_element);
    screen.draw_bull();
  } else {
    screen.place_figure(4, bear_first_element);
    screen.draw_bear();
  }
  state.session_picture_pick = state.news_picture_pick;
}

void Game::show_dividends() {
  screen.print_at(screen.cursor_row + 1, heading_col, dividends_message);
  for (const std::uint16_t index : {counters.chance_seven_a, counters.chance_seven_b}) {
    const int area = index + 1;
    next_line(screen);
    screen.current_message = static_cast<std::uint16_t>(msg::area_name_base + area);
    screen.print_message();
    write_cents(screen.messages, rate_message, rate_hundreds, pay_dividend(area));
    screen.current_message = rate_message;
    screen.print_message();
  }
}

void Game::show_gainers() {
  screen.print_at(screen.cursor_row + 2, heading_col, gainers_message);
  next_line(screen);
  for (int area = 1; area <= area_count; ++area) {
    const MovementWord word = state.movements[area - 1];
    if (!is_rise(word)) continue;
    write_cents(screen.messages, rise_message, rise_hundreds, magnitude_of(word));
    print_area_line(screen, area, rise_message);
    apply_gain(area);
    next_line(screen);
  }
}

// A drop that cannot take effect (a price below $1.00) is not listed, and
// the next listed loser takes its row.
void Game::show_losers() {
  screen.print_at(screen.cursor_row + 1, heading_col, losers_message);
  next_line(screen);
  for (int area = 1; area <= area_count; ++area) {
    const MovementWord word = state.movements[area - 1];
    if (!is_drop(word)) continue;
    write_cents(screen.messages, drop_message, drop_hundreds, magnitude_of(word));
    if (!apply_loss(area)) continue;
    print_area_line(screen, area, drop_message);
    next_line(screen);
  }
}

}  // namespace td
