// SPDX-License-Identifier: GPL-3.0-or-later
// What happens on the other machines that the person at this one is told
// of, as values: the program says them in its own words.
#pragma once

#include <array>
#include <string>

#include "net/net_protocol.hpp"

namespace td::net {

struct NetNotice {
  enum class Kind {
    player_joined,  // on the host: player, peer
    player_left,    // on the host: player, keys_taken, dropped
    key_dropped,    // on a joined machine: reason
  };
  Kind kind = Kind::player_joined;
  int player = 0;    // from 1, in the order the players joined
  std::string peer;  // where the player joined from: "127.0.0.1:40000"
  int keys_taken = 0;
  std::array<int, fault_count> dropped{};  // the player's messages, by Fault
  std::string reason;  // why the host did not play this player's key, as it said it
};

}  // namespace td::net
