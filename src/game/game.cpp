// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/game.hpp"

#include "computer/computer_trader.hpp"
#include "market/market_session.hpp"
#include "market/newspaper.hpp"
#include "players/new_game_setup.hpp"
#include "players/scoreboard.hpp"
#include "trading/portfolio.hpp"

namespace td {

void Game::start_up() {
  for (;;) {
    try {
      show_opening_screens();
      new_game();
      for (;;) {
        play_round();
        ++round_number_;
      }
    } catch (const Restart&) {
      // Whatever was in progress is abandoned; start again from the top.
    }
  }
}

// The opening text on page 0 while the title screen is composed on page 1,
// which the first key shows.
void Game::show_opening_screens() {
  Screen& screen = console_.screen;
  console_.set_video_mode(video_mode::graphics);
  console_.draw_from_first_page();
  screen.fill(Rectangle::black_screen);
  screen.print({0, 0}, Message::opening_screen, colour::light_grey);
  console_.ring_bell();

  screen.draw_page = 1;
  screen.draw_street_scene();
  screen.print({24, 2}, Message::press_any_key, text_colour);
  console_.wait_key();
  console_.show_and_swap_pages();
}

void Game::new_game() {
  round_number_ = 0;
  console_.players_counted = false;
  state_ = new_game_state(console_.counters);
  run_set_up(console_, state_);
}

// Each screen is composed in the hidden page while the player reads the one
// before, and shown by the key that leaves that one.
void Game::play_round() {
  show_scoreboard(console_, state_);
  console_.wait_key();
  console_.show_and_swap_pages();
  console_.ring_bell();

  run_portfolio_phase(console_, state_, round_number_);
  console_.show_and_swap_pages();
  console_.ring_bell();

  draw_market_session(console_.screen, apply_session(state_, console_.counters));
  console_.wait_key();
  console_.show_and_swap_pages();
  console_.ring_bell();

  draw_newspaper(console_.screen, state_);
  console_.wait_key();
  console_.show_and_swap_pages();
  console_.ring_bell();
}

void run_portfolio_phase(Console& console, GameState& state, int round_number) {
  PortfolioScreen portfolio(console, state);
  portfolio.draw_table();
  for (int slot = 0; slot < state.player_count; ++slot) {
    if (slot > 0) portfolio.next_owner();
    portfolio.show_owner(slot);
    portfolio.run_turn(slot, slot == 0);
  }
  if (state.computer_plays) {
    portfolio.next_owner();
    portfolio.show_owner(computer_slot);
    portfolio.clear_fields();
    const std::vector<ComputerTrade> trades = plan_trades(state, round_number);
    for (const ComputerTrade& trade : trades) make_trade(state, trade);
    show_trades(console.screen, trades);
    portfolio.show_holdings(computer_slot);
  }
  portfolio.show_proceed_prompt();
}

}  // namespace td
