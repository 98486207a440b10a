// SPDX-License-Identifier: GPL-3.0-or-later
// Every fixed text that the game shows, by what it is.
#pragma once

#include <string_view>

namespace td {

enum class Message {
  title,
  player_count_prompt,
  names_prompt,
  computer_question,
  computer_name,
  illegal_number,
  illegal_character,
  name_too_long,
  must_have_name,
  proceed_with_title,
  must_be_yes_or_no,
  proceed_with_game,
  scoreboard_headings,
  scoreboard_title,
  metals_choice,  // "1. Metals" to "7. Industrials": the areas of the portfolio
  oil_choice,
  utilities_choice,
  transportation_choice,
  bonds_choice,
  housing_market_choice,
  industrials_choice,
  portfolio_title,
  portfolio_headings,
  market_value_label,
  cash_on_hand_label,
  action_prompt,
  buy_area_prompt,
  buy_quantity_prompt,  // the maximum and "):  " follow it
  sell_area_prompt,
  sell_quantity_prompt,
  not_enough_money,
  not_enough_shares,
  session_title,
  dividends_heading,
  gainers_heading,
  losers_heading,
  metals,  // "Metals" to "Industrials": the areas in the listings
  oil,
  utilities,
  transportation,
  bonds,
  housing_market,
  industrials,
  dividend_prefix,  // before a dividend rate
  rise_prefix,      // before a gain
  drop_prefix,      // before a loss
  computer_sells,
  shares_word,
  computer_buys,
  press_any_key,
  newspaper_motto,
  newspaper_tagline,
  opening_screen,
  winner_announcement,
};

std::string_view text_of(Message message);

// The area's name (1 to 7), numbered as the portfolio lists it or plain.
Message area_choice(int area);
Message area_name(int area);

}  // namespace td
