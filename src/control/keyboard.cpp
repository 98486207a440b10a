// Every key wait, the chance counters that step in it, the two global keys,
// the bell and the error line.
#include "control/game.hpp"
#include "core/keys.hpp"

namespace td {
namespace {

constexpr int message_band_rect = 5;

}  // namespace

void ChanceCounters::step() {
  if (++chance_five == 5) chance_five = 0;
  if (chance_five <= 1) {
    if (++chance_seven_a == 7) chance_seven_a = 0;
  } else if (chance_five >= 3) {
    if (++chance_seven_b == 7) chance_seven_b = 0;
  }
  if (++chance_headline == 105) chance_headline = 70;
}

std::uint8_t Game::wait_key() {
  if (events_) events_->wait_started(wait_count, screen.pages[displayed_page]);
  ++wait_count;
  do {
    poll_key();
  } while (last_key == 0);
  if (events_) events_->key_returned(last_key);
  return last_key;
}

// One key test: the counters step once for every poll it stands for,
// the one that finds a key included.
void Game::poll_key() {
  last_key = 0;
  const KeyTest test = platform_.test_for_key();
  counters.advance(test.empty_polls);
  if (!test.key_waiting) return;
  counters.advance(1);
  const std::uint8_t key = read_key();
  if (key == key::ctrl_x) leave_program();
  if (key == key::esc) {
    if (state.player_count == 0) leave_program();
    state.player_count = 0;
    restart_program();
  }
}

std::uint8_t Game::read_key() {
  std::uint8_t key = platform_.read_key_byte();
  if (key == key::extended_prefix || key == key::alternate_prefix) key = platform_.read_key_byte();
  last_key = key;
  return key;
}

void Game::ring_bell() {
  platform_.ring_bell();
  if (events_) events_->bell_rung();
}

std::uint8_t Game::show_error() {
  ring_bell();
  const std::uint8_t saved_colour = screen.text_colour;
  screen.cursor_row = 1;
  screen.cursor_col = 0;
  screen.text_colour = colour::black;
  screen.print_message();
  const std::uint8_t key = wait_key();
  screen.fill_table_rect(message_band_rect);
  screen.text_colour = saved_colour;
  return key;
}

void Game::leave_program() {
  set_video_mode(video_mode::text);
  throw Leave{3};
}

}  // namespace td
