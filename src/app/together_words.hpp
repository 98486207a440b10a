// SPDX-License-Identifier: GPL-3.0-or-later
// What the program says about playing together, in its own words: the
// lines about the other machines, the window's titles and the host's
// closing note. The network layer reports values; they become words here.
#pragma once

#include <string>

#include "net/game_host.hpp"
#include "net/joined_game.hpp"
#include "net/net_notice.hpp"

namespace td {

// "hosting at ADDRESS, join code CODE; players join with ..."
std::string hosting_line(const net::GameHost& host);
// The host's window title while this many players are here.
std::string hosting_title(const net::GameHost& host, int players_here);
// The line below a host's game: the join code and where, how many players
// are here and away, the wrong codes seen, and the last player who joined
// or left.
std::string hosting_status(const net::GameHost& host, int players_here, int players_away,
                           const std::string& last);
// A joined player's window title, and the line below its game, as the
// connection to the host stands; at a table server, table is the table's
// code, and what is lost is the table.
std::string joined_title(const std::string& address, const net::JoinState& state,
                         const std::string& table = {});
std::string joined_status(const net::JoinState& state, const std::string& table = {});
// How long a seat is kept: "10 minutes", "90 seconds".
std::string seat_time_words(std::chrono::milliseconds time);
// A player joined or left, a key of this player's dropped, the host lost
// and back (the table, at a table server).
std::string notice_line(const net::NetNotice& notice, const std::string& table = {});
// Why the host could not listen or the player could not join, in one line.
std::string failure_line(const net::NetFailure& failure);
// The closing note: players, and what was refused and dropped.
std::string host_summary(const net::HostCounts& counts);

}  // namespace td
