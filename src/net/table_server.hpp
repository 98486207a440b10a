// SPDX-License-Identifier: GPL-3.0-or-later
// A server of many tables that plays none itself: each table is one game
// with a host's semantics (table.hpp), opened by a player under a code of
// its own choosing and reached by that code alone (every request's path
// is /t/CODE/...), so that a proxy can share tables out among servers by
// their codes. Every table's keys are kept in the state folder as they are
// stamped, so that a server started again plays every table on. The
// network runs in one thread of its own.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/game_host.hpp"

namespace td::net {

// How much one person may take of the server.
struct TableLimits {
  int tables = 5000;                  // open at once, in all
  int tables_per_address_hour = 30;   // opened by one address in an hour
  int connections_per_address = 40;   // players and watchers from one address at once
  int typists = 16;                   // at one table
  int watchers = 64;                  // at one table
  std::size_t most_addresses = 4096;  // whose openings are remembered at most
};

// How long the server keeps what.
struct TableTimes {
  // Every key is on disk this soon after it was stamped.
  std::chrono::milliseconds sync{1000};
  // A table nobody has been at for this long is closed...
  std::chrono::milliseconds idle_close{std::chrono::hours(24 * 7)};
  // ...and its history removed this long after that.
  std::chrono::milliseconds remove_after{std::chrono::hours(24 * 30)};
  // How often the tables are looked at for closing.
  std::chrono::milliseconds sweep{60000};
};

// The time of day that the idle and removal times are counted in: the
// system's, or a test's that moves on by days at once.
using WallClock = std::function<std::chrono::system_clock::time_point()>;

struct ServerNotice;

inline HostLimits server_connection_limits() {
  HostLimits limits;
  limits.connections = 20000;
  limits.waiting = 4000;
  limits.arrivals_burst = 64;
  limits.arrivals_per_second = 8;
  return limits;
}

struct ServerSettings {
  NetAddress address;
  std::optional<TlsFiles> tls;
  std::optional<PublicUrl> public_url;
  std::filesystem::path site;   // the browser build to serve
  std::filesystem::path state;  // where the tables' histories are kept
  std::optional<std::vector<std::string>> names;
  HostTimings timings;
  // A server takes many more connections than a host, and from people
  // who share an address (a club, a school) more at once.
  HostLimits connections = server_connection_limits();
  CodeTryLimits code_tries;
  TableLimits limits;
  TableTimes times;
  WallClock clock = [] { return std::chrono::system_clock::now(); };
  // What the operator is told, called on the network's thread (and on
  // the starting one, for the tables resumed).
  std::function<void(const ServerNotice&)> notice;
};

// What the server's operator is told, one line each, as values.
struct ServerNotice {
  enum class Kind {
    table_opened,     // code, address
    table_resumed,    // code: kept from before the server started again
    table_ended,      // code: its players were all done
    table_closed,     // code: nobody at it for the idle time
    table_made_room,  // code: ended, nobody at it, closed for a new table when all were taken
    refused,          // address, limit: a connection or a table turned away
    history_failed,   // code, reason: the table's history could not be written
  };
  Kind kind = Kind::table_opened;
  std::string code;
  std::string address;
  std::string limit;
  std::string reason;
};

class TableServer {
 public:
  // Resumes the tables of the state folder, listens and starts the
  // network's thread; throws NetError when it cannot listen, and
  // std::runtime_error when the state folder cannot be made.
  explicit TableServer(const ServerSettings& settings);
  // Closes every connection and syncs every table's history.
  ~TableServer();
  TableServer(const TableServer&) = delete;
  TableServer& operator=(const TableServer&) = delete;

  std::string address() const;
  std::uint16_t port() const;
  std::size_t tables_resumed() const;

  struct Front;

 private:
  std::unique_ptr<Front> front_;
};

// The text of GET /metrics, for tests and tools: the server's figures.
struct ServerFigures {
  int tables = 0;
  int players = 0;
  int watchers = 0;
  std::uint64_t keys = 0;
  std::array<std::uint64_t, fault_count> dropped{};
  std::uint64_t wrong_codes = 0;
  std::vector<std::pair<std::string, std::uint64_t>> refused;  // by limit
};
std::string metrics_text(const ServerFigures& figures);

}  // namespace td::net
