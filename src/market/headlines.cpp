// SPDX-License-Identifier: GPL-3.0-or-later
#include "market/headlines.hpp"

namespace td {
namespace {

// Each headline with its effect on the areas, in the order of the chance
// counter that picks them.
// clang-format off
constexpr std::array<Headline, headline_count> HeadlineTable = {{
    //                                                   Metals     Oil        Utilities  Transport. Bonds      Housing    Industrials
    /*  0 */ {"STRIKERS CLOSE MINES IN SOUTH AFRICA",     {{rise(200), drop(100), drop(100), drop(200), rise(25),  rise(100), drop(200)}}},
    /*  1 */ {"RIOTING AND UNREST IN SOUTH AFRICA",       {{rise(250), drop(100), drop(200), rise(25),  drop(200), drop(200), rise(25)}}},
    /*  2 */ {"STOCKS SEEN AS BEST INVESTMENT THIS YEAR", {{rise(100), rise(100), drop(100), rise(100), drop(100), drop(200), rise(100)}}},
    /*  3 */ {"BROAD GAINS IN THE MARKET IS FORECAST",    {{drop(250), still,     rise(100), rise(200), drop(100), rise(100), rise(100)}}},
    /*  4 */ {"STOCK MARKET P/E RATIO UP SHARPLY",        {{drop(200), drop(100), rise(200), drop(100), rise(200), rise(200), drop(200)}}},
    /*  5 */ {"UNREST AGAIN IN THE MIDDLE EAST",          {{drop(100), rise(200), drop(100), drop(100), drop(200), drop(100), drop(100)}}},
    /*  6 */ {"OPEC HOLD MEETINGS TO SET NEW QUOTAS",     {{drop(100), rise(250), drop(200), drop(200), rise(100), drop(100), rise(200)}}},
    /*  7 */ {"OIL PRODUCTION IN U.S. IS FLAT",           {{still,     rise(100), rise(100), rise(100), still,     rise(100), drop(200)}}},
    /*  8 */ {"OPEC RAISES QUOTAS BY 3%",                 {{rise(200), drop(250), rise(200), rise(200), rise(200), rise(200), rise(100)}}},
    /*  9 */ {"OIL GLUT WORLDWIDE",                       {{rise(100), drop(200), rise(100), rise(100), rise(100), drop(100), rise(100)}}},
    /* 10 */ {"INVESTORS RUN TO LONG TERM PAPER",         {{rise(200), drop(100), drop(200), drop(100), rise(200), drop(100), drop(100)}}},
    /* 11 */ {"THE CD RATE SOARS AGAIN",                  {{drop(200), drop(100), drop(250), rise(100), drop(200), drop(100), drop(100)}}},
    /* 12 */ {"BONDS CONTINUE TO ATTRACT BIG MONEY",      {{rise(25),  rise(25),  rise(100), drop(25),  rise(100), rise(100), rise(25)}}},
    /* 13 */ {"THE CD RATE DROPS BELOW INFLATION RATE",   {{drop(100), rise(200), rise(250), rise(200), rise(200), rise(50),  rise(200)}}},
    /* 14 */ {"THE CD RATE DROPS AGAIN",                  {{rise(100), rise(100), rise(200), rise(100), rise(100), rise(100), rise(100)}}},
    /* 15 */ {"PRICE OF OIL SOARS - CONGRESS MAD",        {{rise(100), rise(100), drop(100), drop(200), drop(100), drop(100), drop(100)}}},
    /* 16 */ {"AIRLINE PASSENGER MILES ON DECREASE",      {{drop(100), drop(100), still,     drop(250), rise(100), drop(100), drop(200)}}},
    /* 17 */ {"MAJOR AIRLINES DROPPING TICKET PRICES",    {{still,     rise(100), rise(100), rise(100), rise(100), rise(100), drop(100)}}},
    /* 18 */ {"AIRLINE TICKET SALES UP SHARPLY",          {{rise(100), rise(200), drop(100), rise(250), drop(100), rise(100), rise(200)}}},
    /* 19 */ {"OVERSEAS AIR ROUTES GROWING STEADILY",     {{rise(100), rise(100), rise(100), rise(200), rise(100), still,     rise(100)}}},
    /* 20 */ {"FED RAISES THE PRIME AGAIN",               {{rise(100), rise(100), rise(100), drop(100), drop(200), drop(100), drop(100)}}},
    /* 21 */ {"INFLATION IS ON THE RISE",                 {{rise(200), rise(200), drop(100), drop(200), drop(250), drop(25),  drop(100)}}},
    /* 22 */ {"INFLATION RATE IS CHECKED",                {{drop(25),  rise(100), still,     drop(25),  rise(100), drop(25),  rise(100)}}},
    /* 23 */ {"MARKET ANTICIPATES DROP IN DISCOUNT RATE", {{drop(200), drop(200), rise(200), rise(200), rise(250), rise(200), rise(100)}}},
    /* 24 */ {"FED CHAIRMAN ANNOUNCES RATE CUT",          {{drop(100), drop(100), rise(100), drop(100), rise(200), rise(100), rise(100)}}},
    /* 25 */ {"NEW CONSTRUCTION DOWN SHARPLY",            {{rise(100), drop(100), drop(100), still,     drop(100), drop(200), drop(100)}}},
    /* 26 */ {"HOUSING IS A BUYERS MARKET",               {{drop(100), drop(200), rise(100), drop(100), drop(200), drop(250), drop(100)}}},
    /* 27 */ {"RENTAL HOMES IN SHORT SUPPLY",             {{rise(100), rise(100), rise(100), rise(100), rise(100), rise(100), rise(100)}}},
    /* 28 */ {"BUILDING MATERIALS IN SHORT SUPPLY",       {{drop(200), rise(100), drop(200), drop(100), rise(100), rise(250), rise(200)}}},
    /* 29 */ {"PRICE OF NEW HOMES GOING UP",              {{drop(100), rise(50),  rise(50),  rise(50),  drop(100), rise(200), drop(100)}}},
    /* 30 */ {"BIG THREE AUTOMAKERS ANNOUNCE CLOSINGS",   {{drop(100), drop(100), drop(100), rise(100), drop(100), drop(200), drop(200)}}},
    /* 31 */ {"CAR SALES WORST IN 5 YEARS",               {{drop(200), drop(200), rise(100), rise(100), drop(100), drop(100), drop(250)}}},
    /* 32 */ {"RETAIL INVENTORIES GROW - SALES SLUMP",    {{rise(100), drop(100), rise(200), drop(100), drop(100), drop(100), rise(100)}}},
    /* 33 */ {"CAR SALES UP SHARPLY",                     {{rise(200), rise(200), drop(200), drop(100), rise(100), rise(100), rise(250)}}},
    /* 34 */ {"FEDERAL DEFICIT FINALLY FALLS",            {{drop(100), rise(100), rise(100), rise(200), drop(100), rise(200), rise(200)}}},
}};
// clang-format on

}  // namespace

// The index is used unchecked, so callers must keep it from 0 to headline_count - 1; a negative
// one would turn into a huge subscript. The table has 35 rows, as many as the values 70 to 104
// that chance_headline cycles through, and moving a row changes which index yields it. For
// example, headline(6) is the OPEC meeting, with metals down 100 cents and oil up 250. Movement
// keeps cents in 8 bits, so no entry may pass 255: 300 would be stored as 44. The reference points
// into a constant table and stays valid for the whole run.
const Headline& headline(int index) { return HeadlineTable[static_cast<std::size_t>(index)]; }

}  // namespace td
