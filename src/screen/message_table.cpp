/*
 * Packs the texts end to end into one writable character pool and records where each begins and
 * how long it is, so that a text is found by its index alone. The constructor works in two passes:
 * it copies the texts, then points the entries of shared_entries into the characters of their
 * owner. Those entries hold no copy, so whatever is written into the number field through
 * characters() shows in them at once. The texts carry no terminator; only the recorded length ends
 * them.
 */
#include "screen/message_table.hpp"

#include <cstring>

namespace td {
namespace {

// Entries that have no text of their own but show characters of entry 30.
struct SharedEntry {
  // The borrowing entry. Its own text in message_texts is empty, so it takes no room in the pool.
  int index;
  // The entry whose characters are shown. It needs a text of its own, because the second pass
  // reads the offset that the copying pass gave it.
  int owner;
  // Counted from the owner's first character. first + length has to stay within the owner's text,
  // 11 characters for the number field, or the entry runs on into the text packed behind it.
  int first;
  int length;
};
// With "     250.00" in the number field, entry 42 reads "     250" and entry 56 reads "  250":
// both stop before the point at position 8.
constexpr SharedEntry shared_entries[] = {
    {msg::whole_part, msg::number_field, 0, 8},
    {msg::share_count, msg::number_field, 3, 5},
};

// Reserves 20 characters in the pool for each of entries 4 to 7. set_length() can make such an
// entry shorter, but writing more than 20 characters would overwrite the entry after it.
constexpr std::string_view twenty_spaces = "                    ";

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
constexpr std::string_view message_texts[message_count] = {
    "TICKERTAPE DUEL",
    "How many players? (1 to 4):  ",
    "Enter first name of Players:  ",
    "May the computer play also? (Y/N):  ",
    twenty_spaces,
    twenty_spaces,
    twenty_spaces,
    twenty_spaces,
    "Computer            ",
    "Illegal number - - TRY AGAIN !!!",
    "Illegal Character - Must be A thru z, \".\" or space - TRY AGAIN !!!",
    "Name is too long!!! - \"Enter or Backspace to continue\"",
    "Must have a name!!! - Type a name to continue",
    "Press any key to proceed with \"TICKERTAPE DUEL\"",
    "Must be \"Y(y)\" or \"N(n)\" - TRY AGAIN !!!",
    "Press any key to proceed with game. ",
    "PLAYER                    EQUITIES          CASH         TOTAL",
    "PLAYER SCORES",
    "1. Metals",
    "2. Oil",
    "3. Utilities",
    "4. Transportation",
    "5. Bonds",
    "6. Housing Market",
    "7. Industrials",
    "PORTFOLIO FOR - ",
    "MARKET AREA           PRICE      SHARES       VALUE",
    "Market Value:",
    "Cash on Hand:",
    "BUY/SELL/HOLD (B/S/H)?  ",
    "        .  ",
    "Enter # of the Equity to BUY (1 - 7):  ",
    "Enter # of shares to BUY (Maximum is          ",
    "Enter # of the Equity to SELL (1 - 7):  ",
    "Enter # of shares to SELL:  ",
    "M35",
    "You do not have enough money! - Backspace & TRY AGAIN.",
    "You do not have that many shares! - Backspace & TRY AGAIN.",
    "THE MARKET SESSION",
    "DIVIDENDS:",
    "MARKET GAINERS:",
    "MARKET LOSERS:",
    "",
    "Metals",
    "Oil",
    "Utilities",
    "Transportation",
    "Bonds",
    "Housing Market",
    "Industrials",
    {" - \0.00", 7},
    {" - UP \0.00", 10},
    {" - DOWN \0.00", 12},
    "SELL => ",
    " shares ",
    "BUY ==> ",
    "",
    "Press any key to continue.",
    "The Leading Newspaper on the Streets",
    "Home Owned and Operated",
    "M60",
    "M61",
    "M62",
    "M63",
    "M64",
    "M65",
    "M66",
    "M67",
    "M68",
    "M69",
    "STRIKERS CLOSE MINES IN SOUTH AFRICA",
    "RIOTING AND UNREST IN SOUTH AFRICA",
    "STOCKS SEEN AS BEST INVESTMENT THIS YEAR",
    "BROAD GAINS IN THE MARKET IS FORECAST",
    "STOCK MARKET P/E RATIO UP SHARPLY",
    "UNREST AGAIN IN THE MIDDLE EAST",
    "OPEC HOLD MEETINGS TO SET NEW QUOTAS",
    "OIL PRODUCTION IN U.S. IS FLAT",
    "OPEC RAISES QUOTAS BY 3%",
    "OIL GLUT WORLDWIDE",
    "INVESTORS RUN TO LONG TERM PAPER",
    "THE CD RATE SOARS AGAIN",
    "BONDS CONTINUE TO ATTRACT BIG MONEY",
    "THE CD RATE DROPS BELOW INFLATION RATE",
    "THE CD RATE DROPS AGAIN",
    "PRICE OF OIL SOARS - CONGRESS MAD",
    "AIRLINE PASSENGER MILES ON DECREASE",
    "MAJOR AIRLINES DROPPING TICKET PRICES",
    "AIRLINE TICKET SALES UP SHARPLY",
    "OVERSEAS AIR ROUTES GROWING STEADILY",
    "FED RAISES THE PRIME AGAIN",
    "INFLATION IS ON THE RISE",
    "INFLATION RATE IS CHECKED",
    "MARKET ANTICIPATES DROP IN DISCOUNT RATE",
    "FED CHAIRMAN ANNOUNCES RATE CUT",
    "NEW CONSTRUCTION DOWN SHARPLY",
    "HOUSING IS A BUYERS MARKET",
    "RENTAL HOMES IN SHORT SUPPLY",
    "BUILDING MATERIALS IN SHORT SUPPLY",
    "PRICE OF NEW HOMES GOING UP",
    "BIG THREE AUTOMAKERS ANNOUNCE CLOSINGS",
    "CAR SALES WORST IN 5 YEARS",
    "RETAIL INVENTORIES GROW - SALES SLUMP",
    "CAR SALES UP SHARPLY",
    "FEDERAL DEFICIT FINALLY FALLS",
    opening_screen_text,
    "           A player has accumulated $100,000 or more, and is hereby\r\n"
    "           declared the WINNER. The game is over. Press any key to \r\n"
    "           restart the game or Ctrl-X to return to system.\r\n"
    "\n"
    "           Congratulations to: ",
    "1. ",
};

// Adds up the lengths exactly as the constructor will use them. The NUL characters inside entries
// 50 to 52 count, since those texts are given with explicit lengths, and the two shared entries
// add nothing.
constexpr std::size_t pool_size() {
  std::size_t total = 0;
  for (const auto text : message_texts) total += text.size();
  return total;
}
// A text that no longer fits stops the build instead of overrunning pool_ in the constructor. The
// capacity of 4096 also keeps every offset and length within 16 bits, so the casts below lose
// nothing.
static_assert(pool_size() <= MessageTable::pool_capacity);

}  // namespace

MessageTable::MessageTable() {
  // The first free position of the pool, and so the offset of the text copied next: entry 0 has 15
  // characters, so entry 1 starts at 15, and its 29 characters put entry 2 at 44.
  std::size_t next = 0;
  for (int index = 0; index < message_count; ++index) {
    const std::string_view text = message_texts[index];
    // Copied by size rather than as a C string, which would end at the NUL inside entries 50 to 52
    // and lose their last characters.
    std::memcpy(pool_.data() + next, text.data(), text.size());
    offsets_[index] = static_cast<std::uint16_t>(next);
    lengths_[index] = static_cast<std::uint16_t>(text.size());
    next += text.size();
  }
  // This has to follow the copying pass: the owner's offset must be known, and the empty offset
  // and length which that pass gave the shared entries are replaced here.
  for (const SharedEntry& entry : shared_entries) {
    offsets_[entry.index] = static_cast<std::uint16_t>(offsets_[entry.owner] + entry.first);
    lengths_[entry.index] = static_cast<std::uint16_t>(entry.length);
  }
}

}  // namespace td
