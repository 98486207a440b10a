// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/messages.hpp"

#include <array>
#include <cstddef>

namespace td {
namespace {

// The opening text screen: printed in light grey on black from the top-left
// cell, lines separated by CR LF.
constexpr std::string_view opening_screen_text =
    "\r\n"
    "                          T I C K E R T A P E   D U E L\r\n"
    "\n"
    "                 A stock-market game for one to four players\r\n"
    "                      and, if you like, the computer\r\n"
    "\n"
    "\n"
    "     Every player starts with $5,000.00 in cash, and every one of the seven\r\n"
    "     market areas - Metals, Oil, Utilities, Transportation, Bonds, Housing\r\n"
    "     Market and Industrials - starts at $10.00 a share.\r\n"
    "\n"
    "     Each round the scoreboard comes first. Then every player in turn may\r\n"
    "     Buy, Sell or Hold. The market session pays dividends in two areas and\r\n"
    "     moves the prices, and the newspaper's headline tells you which way\r\n"
    "     the market will move next. Read the news and trade on it.\r\n"
    "\n"
    "     The first player whose total worth reaches $100,000.00 wins.\r\n"
    "\n"
    "     Esc starts over once the players are counted; Ctrl-X leaves the game.\r\n"
    "\n"
    "\n"
    "\n"
    "                      Press any key to continue.";

// The texts of all 108 entries in index order; entries 42 and 56 are filled
// in from shared_entries and stay empty here.
struct MessageText {
  // Not used for the lookup, which goes by position alone. It is here so that
  // in_enumeration_order() can compare each row with the place it stands in.
  Message message;
  std::string_view text;
};

// In the order of the enumeration, which the check below holds them to.
// clang-format off
constexpr MessageText MessageTable[] = {
    {Message::title,                 "TICKERTAPE DUEL"},
    {Message::player_count_prompt,   "How many players? (1 to 4):  "},
    {Message::names_prompt,          "Enter first name of Players:  "},
    {Message::computer_question,     "May the computer play also? (Y/N):  "},
    {Message::computer_name,         "Computer            "},
    {Message::illegal_number,        "Illegal number - - TRY AGAIN !!!"},
    {Message::illegal_character,     "Illegal Character - Must be A thru z, \".\" or space - TRY AGAIN !!!"},
    {Message::name_too_long,         "Name is too long!!! - \"Enter or Backspace to continue\""},
    {Message::must_have_name,        "Must have a name!!! - Type a name to continue"},
    {Message::proceed_with_title,    "Press any key to proceed with \"TICKERTAPE DUEL\""},
    {Message::must_be_yes_or_no,     "Must be \"Y(y)\" or \"N(n)\" - TRY AGAIN !!!"},
    {Message::proceed_with_game,     "Press any key to proceed with game. "},
    {Message::scoreboard_headings,   "PLAYER                    EQUITIES          CASH         TOTAL"},
    {Message::scoreboard_title,      "PLAYER SCORES"},
    {Message::metals_choice,         "1. Metals"},
    {Message::oil_choice,            "2. Oil"},
    {Message::utilities_choice,      "3. Utilities"},
    {Message::transportation_choice, "4. Transportation"},
    {Message::bonds_choice,          "5. Bonds"},
    {Message::housing_market_choice, "6. Housing Market"},
    {Message::industrials_choice,    "7. Industrials"},
    {Message::portfolio_title,       "PORTFOLIO FOR - "},
    {Message::portfolio_headings,    "MARKET AREA           PRICE      SHARES       VALUE"},
    {Message::market_value_label,    "Market Value:"},
    {Message::cash_on_hand_label,    "Cash on Hand:"},
    {Message::action_prompt,         "BUY/SELL/HOLD (B/S/H)?  "},
    {Message::buy_area_prompt,       "Enter # of the Equity to BUY (1 - 7):  "},
    {Message::buy_quantity_prompt,   "Enter # of shares to BUY (Maximum is "},
    {Message::sell_area_prompt,      "Enter # of the Equity to SELL (1 - 7):  "},
    {Message::sell_quantity_prompt,  "Enter # of shares to SELL:  "},
    {Message::not_enough_money,      "You do not have enough money! - Backspace & TRY AGAIN."},
    {Message::not_enough_shares,     "You do not have that many shares! - Backspace & TRY AGAIN."},
    {Message::session_title,         "THE MARKET SESSION"},
    {Message::dividends_heading,     "DIVIDENDS:"},
    {Message::gainers_heading,       "MARKET GAINERS:"},
    {Message::losers_heading,        "MARKET LOSERS:"},
    {Message::metals,                "Metals"},
    {Message::oil,                   "Oil"},
    {Message::utilities,             "Utilities"},
    {Message::transportation,        "Transportation"},
    {Message::bonds,                 "Bonds"},
    {Message::housing_market,        "Housing Market"},
    {Message::industrials,           "Industrials"},
    {Message::dividend_prefix,       " - "},
    {Message::rise_prefix,           " - UP "},
    {Message::drop_prefix,           " - DOWN "},
    {Message::computer_sells,        "SELL => "},
    {Message::shares_word,           " shares "},
    {Message::computer_buys,         "BUY ==> "},
    {Message::press_any_key,         "Press any key to continue."},
    {Message::newspaper_motto,       "The Leading Newspaper on the Streets"},
    {Message::newspaper_tagline,     "Home Owned and Operated"},
    {Message::opening_screen,        opening_screen_text},
    {Message::winner_announcement,
    "           A player has accumulated $100,000 or more, and is hereby\r\n"
    "           declared the WINNER. The game is over. Press any key to \r\n"
    "           restart the game or Ctrl-X to return to system.\r\n"
    "\n"
    "           Congratulations to: "},
};
// clang-format on

constexpr bool in_enumeration_order() {
  // Runs only while compiling, as part of the assertion below, so the check costs nothing when the
  // game runs.
  for (std::size_t i = 0; i < std::size(MessageTable); ++i) {
    // Row i must hold the message whose value is i. A swapped, repeated or left-out row shows up
    // at the first place that disagrees: without the row for oil_choice (15), utilities_choice
    // (16) would stand at position 15.
    if (static_cast<std::size_t>(MessageTable[i].message) != i) return false;
  }
  // The loop cannot notice rows missing from the end, as the rows that remain still match their
  // positions; comparing the count with the last value does. winner_announcement has the value 53,
  // so 54 rows are needed. It stands here for the last enumerator: when a message is added behind
  // it, this line has to name the new one.
  return std::size(MessageTable) == static_cast<std::size_t>(Message::winner_announcement) + 1;
}
// text_of() depends on this: it indexes the table with the enumerator's value and does not search,
// so a row out of place would show the wrong text without any error.
static_assert(in_enumeration_order(), "every message once, in the order of the enumeration");

}  // namespace

// The view refers to a string literal and stays valid for the whole run. Screen::print() relies on
// that when it composes later: it keeps only the pointer and the length of a message's text and
// draws from them afterwards. A text built at run time could not be returned here in the same way.
std::string_view text_of(Message message) {
  // There is no range check, so the message has to be one of the enumerators and not a number cast
  // from elsewhere.
  return MessageTable[static_cast<std::size_t>(message)].text;
}

// Counts on from metals_choice, so the seven choices must stay next to each other in the
// enumeration and in the order of the area numbers. The text already contains the number: area 3
// gives utilities_choice, "3. Utilities".
Message area_choice(int area) {
  // Areas count from 1, hence the - 1: metals_choice is 14, so area 3 becomes 14 + 3 - 1 = 16.
  // Area 0 or 8 would not fail but give a neighbouring message, scoreboard_title or
  // portfolio_title.
  return static_cast<Message>(static_cast<int>(Message::metals_choice) + area - 1);
}

// The same reckoning over the second run of seven, from metals to industrials, whose texts have no
// number. Both runs must list the areas in the same order, or one area number would mean different
// areas in the portfolio and in the listings.
Message area_name(int area) {
  // metals is 36, so area 7 becomes 42, industrials. Outside 1 to 7 the result is again a
  // neighbour: losers_heading for 0, dividend_prefix for 8.
  return static_cast<Message>(static_cast<int>(Message::metals) + area - 1);
}

}  // namespace td
