// SPDX-License-Identifier: GPL-3.0-or-later
// The host's counts, waited on: the network thread counts a connection's
// fate a moment after the test has seen the connection end.
#pragma once

#include <chrono>

#include "net/game_host.hpp"
#include "support/wait_until.hpp"

namespace td::testing {

// The host's counts once they hold what is wanted, or as they are after
// ten seconds.
template <typename Wanted>
net::HostCounts counts_once(const net::GameHost& host, Wanted wanted) {
  net::HostCounts counts = host.counts();
  wait_until(
      [&] {
        counts = host.counts();
        return wanted(counts);
      },
      std::chrono::seconds(10));
  return counts;
}

}  // namespace td::testing
