// SPDX-License-Identifier: GPL-3.0-or-later
// Which connections the host takes before they have said hello (browsers
// asking for the page, players still to say hello): few enough from one
// address and in all that seated players and honest joiners always find
// room, however many connections someone else opens and holds.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace td::net {

struct HostLimits {
  // Connections at once, all told: players and browsers loading the page.
  int connections = 64;
  // Of those, connections that have not said hello (HTTP requests and
  // WebSockets before their hello); the rest is kept for seated players.
  int waiting = 48;
  // Connections that have not said hello, from one address (an IPv6
  // address's /64): a browser loading the page opens several at once.
  int waiting_per_address = 12;
  // New connections from one address: this many at once, and this many a
  // second after that, so that an address opening connections as fast as
  // it can does not give up everyone else's to make room for its own.
  double arrivals_burst = 32;
  double arrivals_per_second = 1;
  // The addresses whose arrivals are counted at most.
  std::size_t most_addresses = 4096;
  // The counted addresses of reverse proxies in front of the host. Everyone
  // who comes through one comes from its address, so no limit of one
  // address holds for it (the proxy is the one to limit each of its
  // clients), and a wrong code counts against the client it names.
  std::vector<std::string> proxies;
};

// Whether connections from the counted address come through a proxy.
bool is_proxy(const HostLimits& limits, const std::string& address);

// The host's network thread's count of the connections waiting to say
// hello, by address and by age. Each one has a ticket from when it is taken
// until it says hello or closes.
class Admission {
 public:
  using Clock = std::chrono::steady_clock;
  using Ticket = std::uint64_t;

  explicit Admission(HostLimits limits) : limits_(limits) {}

  struct Verdict {
    enum class Kind {
      taken,         // the connection is taken: its ticket
      too_often,     // its address opens connections faster than it may
      address_full,  // its address has as many waiting as it may
      full,          // no room, and no waiting connection to give up
    };
    Kind kind = Kind::full;
    Ticket ticket = 0;
    // A waiting connection to let go first to make room: the oldest of the
    // address's own that has had its answer when the address is at its
    // share; else, of those that have come least far, the oldest of the
    // address with the most waiting.
    std::optional<Ticket> give_up;
  };
  // A connection from the address, while this many connections are open
  // (seated players and waiting ones).
  Verdict arrive(const std::string& address, int open, Clock::time_point now);
  // How far a waiting connection has come: those that have come least far
  // make room first, so that a joiner whose upgrade is in is not given up
  // for connections that have asked for nothing.
  enum class Progress { nothing_asked, answered, upgraded };
  void progressed(Ticket ticket, Progress progress);
  // The connection has said hello, or has closed: it waits no more.
  void done(Ticket ticket);

  int waiting() const { return static_cast<int>(by_ticket_.size()); }
  const HostLimits& limits() const { return limits_; }
  int waiting_from(const std::string& address) const;

 private:
  std::optional<Ticket> room_maker() const;
  std::optional<Ticket> answered_of(const std::string& address) const;
  bool arrives_in_rate(const std::string& address, Clock::time_point now);

  struct Arrivals {
    double allowed = 0;  // connections it may still open at once
    Clock::time_point last{};
  };

  HostLimits limits_;
  Ticket next_ = 1;
  struct Waiting {
    std::string address;
    Progress progress = Progress::nothing_asked;
  };
  std::map<Ticket, Waiting> by_ticket_;  // tickets grow with age
  std::unordered_map<std::string, int> per_address_;
  std::unordered_map<std::string, Arrivals> arrivals_;
};

// The address that connections and wrong codes are counted by: an IPv4
// address (an IPv4-mapped one as itself), or an IPv6 address's /64, which
// one household or server usually has whole.
std::string counted_address(const std::string& address);

// What a connection's wrong codes are counted by: its peer's counted
// address, or for a connection through a proxy, the client's that the
// proxy names last in X-Forwarded-For (the one it added itself; those
// before it are the client's say). A proxy that names nobody, or something
// that is not an address, has its own address counted.
std::string counted_client(const HostLimits& limits, const std::string& peer,
                           std::string_view forwarded_for);

}  // namespace td::net
