// SPDX-License-Identifier: GPL-3.0-or-later
// A table of a table server: one game with a host's semantics that no
// machine of the server plays. Its players' keys are stamped in the order
// the table takes them and sent, stamped, to everyone at the table, who
// play only those. On the server's network thread.
#pragma once

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/host_network.hpp"

namespace td::net {

struct TableSettings {
  std::string code;
  int players = 1;  // a table of headless players ends once this many have joined and are done
  int most_players = 16;
  int most_watchers = 64;
  HostTimings timings;
  HostLimits connections;  // the server's: who is a proxy, whose wrong codes are whose
  CodeTryLimits code_tries;
  // The stamped keys of a table that was open before the server started
  // again, each with the player who typed it (0: unknown).
  std::vector<Entry> history;
  std::vector<KeptSeat> seats;
  // Of each player, the number of its last key stamped: its next key is
  // awaited with the number after.
  std::map<int, std::uint64_t> last_numbers;
  // The time of day that somebody was last at the table is told in, and
  // when that was before the server started again (none: now).
  std::function<std::chrono::system_clock::time_point()> clock = [] {
    return std::chrono::system_clock::now();
  };
  std::optional<std::chrono::system_clock::time_point> last_seen;
};

class Table {
 public:
  using Clock = std::chrono::steady_clock;

  // Every key stamped, as it is stamped, before anyone is sent it, with
  // the number its typist gave it.
  using KeyBook = std::function<void(const Table&, const Entry&, std::uint64_t number)>;
  // The table's game has ended: its players were all done.
  using Ended = std::function<void(const Table&)>;

  Table(boost::asio::io_context& io, const TableSettings& settings, KeyBook book, Ended ended);
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  const std::string& code() const { return network_->code; }
  GameHost::Network& network() { return *network_; }
  int players_here() const;
  int players_away() const;
  int watchers() const;
  std::size_t keys() const;
  bool ended() const;
  HostCounts counts() const;
  // The table's key script: every stamped key, one a line.
  std::string key_script() const;
  // When somebody was last at the table, or typed at it. Somebody there
  // now is seen now, and remembered so: a player who sits on without
  // typing and then leaves was at the table until the last look.
  std::chrono::system_clock::time_point last_seen();

  // Closes every connection of the table.
  void shut();

 private:
  void stamp_waiting();
  void end_when_done();

  std::unique_ptr<GameHost::Network> network_;
  KeyBook book_;
  Ended ended_;
  Clock::time_point last_key_;
  std::function<std::chrono::system_clock::time_point()> clock_;
  std::chrono::system_clock::time_point last_seen_;
  bool ended_told_ = false;
};

}  // namespace td::net
