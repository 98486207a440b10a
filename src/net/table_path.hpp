// SPDX-License-Identifier: GPL-3.0-or-later
// What a request to a table server asks for, read strictly from its
// target: /t/CODE/play, /t/CODE/watch or /t/CODE/keys, CODE exactly as a
// player's side sends it (eight characters of the code's alphabet, upper
// case, no dash), so that one table has one path and a proxy that shares
// tables out by the code sends every request of a table to one server;
// and, to open the table, ?open=N, the players it waits for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace td::net {

// The most players a table seats, whatever the server's limit.
constexpr int most_typists = 16;

struct TableRequest {
  enum class What { play, watch, keys };
  std::string code;  // eight characters, no dash
  What what = What::play;
  std::optional<int> opening;  // ?open=N on a play: open the table for N players
};

// Nothing when the target is not exactly one of those, or opens a table
// for fewer than one or more than most_players players.
std::optional<TableRequest> table_request(std::string_view target, int most_players);

// The code of a table's link, /t/CODE, as whoever made it wrote it: one to
// sixteen letters, digits or dashes, for the browser's page to read (and
// to say when it is no code); nothing for any other path.
std::optional<std::string> table_link(std::string_view path);

// The path of a table's request, as the player's side sends it.
std::string table_request_path(std::string_view code, TableRequest::What what);

}  // namespace td::net
