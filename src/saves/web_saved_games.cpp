// SPDX-License-Identifier: GPL-3.0-or-later
// The browser's saved games (platform/web/web_saves.js keeps the runs), as
// the desktop lists and charts its own: how far a game got and what every
// player is worth, and the game's chart, found by the same replay of its
// keys. Built with emscripten as tickertape-duel-saves.js, an ES module that
// the page loads when it lists its saved games. Each function takes a key
// script that brings a game to where it was left (its run's keys up to
// there) and returns a text that the page frees (_free).
#include <emscripten/emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "core/money.hpp"
#include "platform/key_script.hpp"
#include "saves/chart_svg.hpp"
#include "saves/game_chart.hpp"
#include "saves/saved_games.hpp"

namespace td {
namespace {

// A JSON string of any bytes: the quote, the backslash and every control
// byte escaped, the rest (UTF-8 too) as it is.
std::string json_string(const std::string& text) {
  std::string json = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      json += escaped;
    } else {
      json += c;
    }
  }
  return json + "\"";
}

// A copy of the text for the page, which frees it.
char* for_the_page(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

struct LastGame {
  KeyScript keys;
  std::vector<GameInRun> games;
};

LastGame last_game_of(const char* script) {
  LastGame last;
  last.keys = parse_key_script(script, "the saved game");
  last.games = games_in(last.keys);
  return last;
}

std::string game_json(const GameInRun& game) {
  std::string json = "{\"number\":" + std::to_string(game.number) +
                     ",\"rounds\":" + std::to_string(game.rounds) + ",\"players\":[";
  for (std::size_t i = 0; i < game.players.size(); ++i) {
    if (i > 0) json += ',';
    json += "{\"name\":" + json_string(game.players[i].name) +
            ",\"cents\":" + std::to_string(amount_in_cents(game.players[i].total)) + "}";
  }
  return json + "]}";
}

std::string error_json(const std::exception& error) {
  return "{\"error\":" + json_string(error.what()) + "}";
}

}  // namespace
}  // namespace td

extern "C" {

// The last game of the script as JSON: {"number", "rounds" (played to the
// end, as --saves counts them), "players": [{"name", "cents"}]}; null when
// no game got as far as counting its players; {"error"} when the script is
// not one.
EMSCRIPTEN_KEEPALIVE char* td_saved_game(const char* script) {
  try {
    const td::LastGame last = td::last_game_of(script);
    if (last.games.empty()) return td::for_the_page("null");
    return td::for_the_page(td::game_json(last.games.back()));
  } catch (const std::exception& error) {
    return td::for_the_page(td::error_json(error));
  }
}

// The chart of the script's last game as SVG, as --report draws it, with
// the titles that the page gives it; empty when there is no game to chart
// or the script is not one.
EMSCRIPTEN_KEEPALIVE char* td_saved_game_chart(const char* script, const char* title,
                                               const char* subtitle) {
  try {
    const td::LastGame last = td::last_game_of(script);
    if (last.games.empty()) return td::for_the_page("");
    td::GameChart chart = td::chart_of(last.keys, last.games.back());
    chart.title = title;
    chart.subtitle = subtitle;
    return td::for_the_page(td::chart_svg(chart));
  } catch (const std::exception&) {
    return td::for_the_page("");
  }
}

}  // extern "C"
