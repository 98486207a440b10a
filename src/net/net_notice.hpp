// SPDX-License-Identifier: GPL-3.0-or-later
// What happens on the other machines that the person at this one is told
// of, as values: the program says them in its own words.
#pragma once

#include <array>
#include <chrono>
#include <string>

#include "net/net_protocol.hpp"

namespace td::net {

struct NetNotice {
  enum class Kind {
    player_joined,     // on the host: player, peer
    player_left,       // on the host: player, keys_taken, dropped
    player_away,       // on the host: player's connection lost, its seat kept for seat_time
    player_back,       // on the host: player came back to its seat, from peer
    seat_given_up,     // on the host: player did not come back within seat_time
    key_dropped,       // on a joined machine: reason
    host_lost,         // on a joined machine: the connection broke (reason), trying again
    host_back,         // on a joined machine: back in the game, with keys_taken keys it lacked
    host_unavailable,  // on a joined machine: trying again, a proxy said it has no server (reason)
  };
  Kind kind = Kind::player_joined;
  int player = 0;    // from 1, in the order the players joined
  std::string peer;  // where the player joined from: "127.0.0.1:40000"
  int keys_taken = 0;
  std::array<int, fault_count> dropped{};  // the player's messages, by Fault
  std::string reason;  // why the host did not play this player's key, as it said it
  std::chrono::milliseconds seat_time{0};
};

}  // namespace td::net
