// The new-game reset and the set-up dialogue: player count, names and
// whether the computer plays.
#include "control/game.hpp"

namespace td {

void Game::reset_game_state() {}
void Game::show_player_count_prompt() {
  screen.text_colour = colour::black;
  screen.input_row = 3;
  screen.input_col = 31;
  screen.print_at(3, 2, 1);
  ring_bell();
}
void Game::read_player_count() {}
void Game::read_player_names() {}
void Game::ask_computer_player() {}

}  // namespace td
