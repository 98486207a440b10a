// The newspaper front page that announces the next session's headline.
#include "control/game.hpp"

namespace td {
namespace {

constexpr int motto_message = 58;    // "The Leading Newspaper on the Streets"
constexpr int tagline_message = 59;  // "Home Owned and Operated"

// Rectangles of the page: the white page, the rule, the band, the photo ground.
constexpr int first_page_rect = 10;
constexpr int last_page_rect = 13;

// The page's text measure: columns 20-59.
constexpr int measure_first_col = 20;
constexpr int measure_width = 40;
constexpr int headline_row = 17;

}  // namespace

void Game::show_newspaper() {
  screen.draw_street_scene();

  // The page over it, its art and the portrait that goes with the headline.
  for (int rect = first_page_rect; rect <= last_page_rect; ++rect) screen.fill_table_rect(rect);
  screen.place_figure(5, newspaper_art_first_element);
  screen.draw_newspaper_art();
  if (state.news_picture_pick >= 2) {
    screen.place_figure(6, bull_photo_first_element);
    screen.draw_bull_photo();
  } else {
    screen.place_figure(7, bear_photo_first_element);
    screen.draw_bear_photo();
  }

  screen.text_colour = colour::black;
  screen.print_at(12, 22, motto_message);
  screen.text_colour = colour::white;
  screen.print_at(15, 28, tagline_message);
  print_headline();
  screen.print_at(24, 3, msg::proceed_with_game);
}

// Centred in the page's measure; an odd leftover column goes to the right.
void Game::print_headline() {
  const int length = screen.messages.length(state.paper_headline);
  screen.text_colour = colour::black;
  screen.print_at(headline_row, measure_first_col + (measure_width - length) / 2,
                  state.paper_headline);
}

}  // namespace td
