// SPDX-License-Identifier: GPL-3.0-or-later
#include "market/newspaper.hpp"

#include "market/headlines.hpp"

namespace td {
namespace {

constexpr Cell motto_cell{12, 22};
constexpr Cell tagline_cell{15, 28};
constexpr Cell proceed_cell{24, 3};

// The page's text measure: columns 20-59.
constexpr int measure_first_column = 20;
constexpr int measure_width = 40;
constexpr int headline_row = 17;

// The newspaper on the street, all but its headline.
void draw_paper_without_headline(Screen& screen, bool bull_photo) {
  // Drawn from back to front: the street, the page's rectangles on it, then the art and photo, and
  // the text last. Moving a fill further down could paint over what is already there.
  screen.draw_street_scene();
  for (const Rectangle part : {Rectangle::newspaper_page, Rectangle::newspaper_rule,
                               Rectangle::newspaper_band, Rectangle::newspaper_photo_ground}) {
    screen.fill(part);
  }
  screen.draw_figure(Figure::newspaper_art, FigurePlace::newspaper_art);
  if (bull_photo) {
    screen.draw_figure(Figure::bull_photo, FigurePlace::bull_photo);
  } else {
    screen.draw_figure(Figure::bear_photo, FigurePlace::bear_photo);
  }
  screen.print(motto_cell, Message::newspaper_motto, colour::black);
  screen.print(tagline_cell, Message::newspaper_tagline, colour::white);
  screen.print(proceed_cell, Message::proceed_with_game, colour::black);
}

}  // namespace

// The page apart from its headline depends only on the portrait, so there is one unchanging page
// for each photo. The headline differs between rounds with the same photo and therefore has to be
// printed separately, after the page.
void draw_newspaper(Screen& screen, const GameState& state) {
  const bool bull_photo = state.news_portrait == Animal::bull;
  screen.draw_unchanging_page(
      bull_photo ? UnchangingPage::newspaper_with_bull_photo
                 : UnchangingPage::newspaper_with_bear_photo,
      [&screen, bull_photo] { draw_paper_without_headline(screen, bull_photo); });
  // Centred in the measure; an odd leftover column goes to the right.
  const std::string_view text = headline(state.paper_headline).text;
  // Held as a signed int so that the subtraction below is not done in unsigned arithmetic. A text
  // of 35 characters leaves 5 columns, 5 / 2 = 2, and so starts in column 22 with 3 columns free
  // on the right.
  const int length = static_cast<int>(text.size());
  screen.print({headline_row, measure_first_column + (measure_width - length) / 2}, text,
               colour::black);
}

}  // namespace td
