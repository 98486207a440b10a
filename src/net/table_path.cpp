// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/table_path.hpp"

#include "net/join_code.hpp"

namespace td::net {
namespace {

// Turns request targets under /t/ into a table's code, an action and an optional number of
// players, and builds such paths in the other direction. table_request hands each part of the
// target to its own small check, and one failed check empties the whole result. table_link is
// looser: it looks only at length and characters and leaves judging the code to its reader.
// Nothing is shared between calls.
constexpr std::string_view table_prefix = "/t/";
constexpr std::string_view open_query = "open=";
// More digits than any limit on players needs are refused unread.
constexpr std::size_t most_player_digits = 3;

bool is_sent_code(std::string_view code) {
  return code.size() == join_code_length &&
         code.find_first_not_of(join_code_alphabet) == std::string_view::npos;
}

std::optional<TableRequest::What> what_of(std::string_view word) {
  if (word == "play") return TableRequest::What::play;
  if (word == "watch") return TableRequest::What::watch;
  if (word == "keys") return TableRequest::What::keys;
  return std::nullopt;
}

std::optional<int> players_of(std::string_view digits, int most_players) {
  // One spelling of each number: no leading zero.
  if (digits.empty() || digits.size() > most_player_digits || digits.front() == '0') {
    return std::nullopt;
  }
  int players = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    // For "12" this goes 0, 1, 12; with three digits at most the value stays under 1000, so it
    // cannot overflow.
    players = players * 10 + (c - '0');
  }
  if (players < 1 || players > most_players) return std::nullopt;
  return players;
}

// The longest code of a link: a code with its dash and a few to spare.
constexpr std::size_t most_link_characters = 16;

bool is_link_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

}  // namespace

std::optional<std::string> table_link(std::string_view path) {
  if (!path.starts_with(table_prefix)) return std::nullopt;
  path.remove_prefix(table_prefix.size());
  if (path.empty() || path.size() > most_link_characters) return std::nullopt;
  // A slash or question mark fails here, so /t/CODE/play and /t/CODE?open=2 are no links.
  for (const char c : path) {
    if (!is_link_character(c)) return std::nullopt;
  }
  return std::string(path);
}

std::optional<TableRequest> table_request(std::string_view target, int most_players) {
  const std::size_t query_at = target.find('?');
  // Without a question mark query_at is npos, and substr then takes the whole target.
  std::string_view path = target.substr(0, query_at);
  if (!path.starts_with(table_prefix)) return std::nullopt;
  path.remove_prefix(table_prefix.size());
  const std::size_t slash = path.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view code = path.substr(0, slash);
  // The word is everything after the first slash, so "play/" or "play/x" matches none and is
  // refused.
  const auto what = what_of(path.substr(slash + 1));
  if (!is_sent_code(code) || !what) return std::nullopt;
  TableRequest request{std::string(code), *what, std::nullopt};
  if (query_at == std::string_view::npos) return request;
  std::string_view query = target.substr(query_at + 1);
  // A query is taken on a play alone, and a bare question mark, which leaves it empty, is refused
  // too.
  if (*what != TableRequest::What::play || !query.starts_with(open_query)) return std::nullopt;
  query.remove_prefix(open_query.size());
  request.opening = players_of(query, most_players);
  if (!request.opening) return std::nullopt;
  return request;
}

std::string table_request_path(std::string_view code, TableRequest::What what) {
  const std::string_view word = what == TableRequest::What::play    ? "play"
                                : what == TableRequest::What::watch ? "watch"
                                                                    : "keys";
  // Normalised because table_request refuses a code that still has its dash.
  return std::string(table_prefix) + normalise_join_code(code) + "/" + std::string(word);
}

}  // namespace td::net
