// The program's spine: start-up, the new-game sequence, the round loop and
// the two ways of switching pages.
#include "control/game.hpp"

namespace td {

// Runs games in an endless loop: opening screens, set-up, then rounds until an exception breaks
// in. Each screen is composed in the hidden draw page while the other is on display, and
// show_and_swap_pages then exchanges the two, so draw_page and other_page must name different
// pages before a swap. Keys drive the pace through wait_key, whose Esc handling can throw Restart
// out of any depth, and start_up catches it.
Game::Game(Platform& platform, GameEvents* events) : platform_(platform), events_(events) {
  platform_.attach_pages(screen.pages);
}

// Restart is caught inside the outer loop, so it ends only the current game and the next pass
// begins at the opening screens. Leave is not caught here and passes on to the caller, which is
// how the program gets out of this loop.
void Game::start_up() {
  for (;;) {
    try {
      start_up_screens();
      new_game();
      for (;;) {
        play_round();
        // Counted only after a whole round, so the first round runs with 0 and a round cut short
        // by Restart is never added.
        ++round_number;
      }
    } catch (const Restart&) {
      // Whatever was in progress is abandoned; start again from the top.
    }
  }
}

void Game::start_up_screens() {
  set_video_mode(video_mode::graphics);
  screen.draw_page = 0;
  // Page 0 is already displayed after the mode change, so the opening text appears as it is drawn.
  // Recording it here as the other page lets the first swap, made with draw_page 1, hand page 0
  // back for drawing.
  other_page = 0;
  screen.fill_table_rect(0);
  screen.text_colour = colour::light_grey;
  screen.print_at(0, 0, msg::opening_screen);
  ring_bell();

  screen.draw_page = 1;
  screen.draw_street_scene();
  screen.text_colour = colour::black;
  screen.print_at(24, 2, msg::press_any_key);
  wait_key();
  show_and_swap_pages();
  screen.mirror_bull();
}

void Game::new_game() {
  round_number = 0;
  // Must be zero before the first wait below: poll_key takes Esc as leaving the program while the
  // count is 0, and as a restart once players are counted.
  state.player_count = 0;
  screen.draw_plain_background();
  reset_game_state();
  screen.place_figure(2, bull_first_element);
  screen.draw_bull();
  screen.place_figure(3, bear_first_element);
  screen.draw_bear();
  show_player_count_prompt();
  wait_key();
  // Shown without a swap, so draw_page stays the visible page and what the following steps draw
  // there is seen at once. The swap at the end of the set-up returns to hidden drawing.
  show_draw_page();
  ring_bell();
  read_player_count();
  read_player_names();
  ask_computer_player();
  screen.text_colour = colour::black;
  // The row moves down with the number of players: 3 players put the message on row 11.
  screen.print_at(8 + state.player_count, 2, 13);
  show_and_swap_pages();
  ring_bell();
}

void Game::play_round() {
  show_scoreboard();
  wait_key();
  show_and_swap_pages();
  ring_bell();
  run_portfolio_turns();
  show_and_swap_pages();
  ring_bell();
  run_market_session();
  wait_key();
  show_and_swap_pages();
  ring_bell();
  show_newspaper();
  wait_key();
  show_and_swap_pages();
  ring_bell();
}

void Game::show_draw_page() {
  displayed_page = screen.draw_page;
  platform_.show_page(displayed_page);
  if (events_) events_->page_shown(displayed_page);
}

// With draw_page 1 and other_page 0, page 1 is shown, then draw_page becomes 0 and other_page 1.
// The old other_page is saved first because the next assignment overwrites it.
void Game::show_and_swap_pages() {
  show_draw_page();
  const std::uint8_t now_hidden = other_page;
  other_page = screen.draw_page;
  screen.draw_page = now_hidden;
}

void Game::restart_program() { throw Restart{}; }

void Game::set_video_mode(std::uint8_t mode) {
  platform_.set_video_mode(mode);
  // Graphics mode displays page 0 by itself, without a show_page call, so the record is set to
  // match. wait_key relies on it to pass the page really on display to the events.
  if (mode == video_mode::graphics) displayed_page = 0;
  if (events_) events_->video_mode_set(mode);
}

}  // namespace td
