// SPDX-License-Identifier: GPL-3.0-or-later
// Where a host listens and what it tells its players: a name resolved, the
// machine's own addresses in place of "every address", and a listen that
// fails said for what it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "app/together_words.hpp"
#include "net/game_host.hpp"
#include "net/machine_addresses.hpp"
#include "net/net_support.hpp"

namespace td::testing {
namespace {

using namespace std::chrono_literals;
using Kind = net::NetFailure::Kind;
using Lines = std::vector<std::string>;

// One call of join_addresses_for: the address the host is bound to, the machine's addresses as if
// just listed, and the exact list expected, order included.
struct JoinCase {
  const char* bound;
  Lines addresses;  // the machine's
  Lines joins;
};

TEST(HostAddresses, PlayersAreToldTheAddressesTheyCanReach) {
  const Lines machine = {"127.0.0.1", "10.1.2.3",    "fe80::1",  "2001:db8::5",
                         "::1",       "192.168.7.5", "10.1.2.3", "not an address"};
  const JoinCase cases[] = {
      {"0.0.0.0", machine, {"10.1.2.3:7801", "192.168.7.5:7801", "127.0.0.1:7801"}},
      {"::",
       machine,
       {"10.1.2.3:7801", "192.168.7.5:7801", "[2001:db8::5]:7801", "127.0.0.1:7801", "[::1]:7801"}},
      {"0.0.0.0", {}, {"127.0.0.1:7801"}},
      {"::", {"fe80::1"}, {"[::1]:7801"}},
      {"127.0.0.1", machine, {"127.0.0.1:7801"}},
      {"::1", machine, {"[::1]:7801"}},
      {"192.168.7.5", machine, {"192.168.7.5:7801"}},
  };
  for (const JoinCase& c : cases) {
    EXPECT_EQ(net::join_addresses_for(c.bound, 7801, c.addresses), c.joins) << c.bound;
  }
  // The real list differs from machine to machine, so only the IPv4 loopback is looked for in it.
  const Lines mine = net::machine_addresses();
  EXPECT_NE(std::find(mine.begin(), mine.end(), "127.0.0.1"), mine.end());
}

TEST(HostAddresses, AListenThatFailsIsToldForWhatItIs) {
  // Two error codes share no_permission, and too_many_files_open shows the general kind for an
  // error that is about neither the address, the port nor permission.
  const std::pair<std::errc, Kind> cases[] = {
      {std::errc::address_not_available, Kind::not_this_machine},
      {std::errc::address_in_use, Kind::port_in_use},
      {std::errc::permission_denied, Kind::no_permission},
      {std::errc::operation_not_permitted, Kind::no_permission},
      {std::errc::too_many_files_open, Kind::cannot_listen},
  };
  for (const auto& [error, kind] : cases) {
    EXPECT_EQ(net::listen_failure(std::make_error_code(error)), kind)
        << std::make_error_code(error).message();
  }
}

// Port 0 lets the system pick a free port, so tests running side by side do not collide; the port
// really taken is read back from the host.
net::HostSettings host_at(const std::string& host, std::uint16_t port, const TempDir& dir) {
  net::HostSettings settings;
  settings.address = {host, port};
  settings.site = dir.path() / "no-site";
  settings.timings.finish = 500ms;
  return settings;
}

// The host lives only inside the try block, so a listen that succeeds is closed again before this
// returns. Success also returns cannot_listen, so the kind alone cannot tell it from that failure:
// line then reads "listened".
Kind failure_of(const net::HostSettings& settings, std::string& line) {
  try {
    net::GameHost host(settings);
  } catch (const net::NetError& error) {
    line = failure_line(error.failure());
    return error.failure().kind;
  }
  line = "listened";
  return Kind::cannot_listen;
}

TEST(HostAddresses, AHostListensByNameAndSaysWhyItCannot) {
  TempDir dir;
  net::GameHost by_name(host_at("localhost", 0, dir));
  const std::string address = by_name.address();
  // The name may resolve to either family's loopback, so both are accepted, and the rest of the
  // test works from the address actually bound.
  EXPECT_TRUE(address.rfind("127.0.0.1:", 0) == 0 || address.rfind("[::1]:", 0) == 0) << address;
  EXPECT_EQ(by_name.join_addresses(), Lines{address});
  EXPECT_FALSE(by_name.on_every_address());
  RawPlayer player(address);
  EXPECT_EQ(player.hello(by_name.code()).rfind("welcome 0 1 ", 0), 0u);

  std::string line;
  const std::string port = std::to_string(by_name.port());
  const std::string taken = address.substr(0, address.rfind(':'));
  const std::string bare = taken.front() == '[' ? taken.substr(1, taken.size() - 2) : taken;
  // by_name still holds this port. The bare address is used rather than "localhost", which could
  // resolve to the other family, where the port may be free.
  EXPECT_EQ(failure_of(host_at(bare, by_name.port(), dir), line), Kind::port_in_use);
  EXPECT_EQ(line, "--host " + address + ": the port is in use (Address already in use); " +
                      "choose another port, or 0 for any free one");
  // An address of the documentation's, on no machine.
  EXPECT_EQ(failure_of(host_at("192.0.2.1", 0, dir), line), Kind::not_this_machine);
  // The comparison stops at the opening parenthesis, leaving out the system's own wording.
  EXPECT_EQ(line.rfind("--host 192.0.2.1:0: that address is not this machine's (", 0), 0u) << line;
}

TEST(HostAddresses, AHostOnEveryAddressTellsTheMachinesOwn) {
  TempDir dir;
  net::GameHost host(host_at("0.0.0.0", 0, dir));
  EXPECT_TRUE(host.on_every_address());
  EXPECT_EQ(host.address(), "0.0.0.0:" + std::to_string(host.port()));
  const Lines& joins = host.join_addresses();
  const std::string loopback = "127.0.0.1:" + std::to_string(host.port());
  EXPECT_NE(std::find(joins.begin(), joins.end(), loopback), joins.end());
  for (const std::string& join : joins) EXPECT_EQ(join.find("0.0.0.0"), std::string::npos);
  const std::string line = hosting_line(host);
  EXPECT_EQ(line.find("0.0.0.0"), std::string::npos) << line;
  // The line names the first join address, so the order of the list decides what players are told.
  EXPECT_NE(line.find("hosting at " + joins.front() + ", join code " + host.code()),
            std::string::npos)
      << line;
  EXPECT_NE(line.find("; players outside the local network need port " +
                      std::to_string(host.port()) + " forwarded to this machine"),
            std::string::npos)
      << line;
  // Only on loopback here: the host answers there as on any of its addresses.
  RawPlayer player(loopback);
  EXPECT_EQ(player.hello(host.code()).rfind("welcome 0 1 ", 0), 0u);
}

struct WordsCase {
  Kind kind;
  const char* detail;
  const char* line;
};

// A refusal's detail is the host's text, so its escape byte must come out as the four visible
// characters \x1b and not reach the terminal raw. An empty detail for closed falls back to a stock
// sentence, while a given one replaces it.
TEST(HostAddresses, EveryFailureIsSaidInOneLine) {
  const WordsCase cases[] = {
      {Kind::unknown_name, "Host not found",
       "--host nowhere:7801: cannot find that name (Host not found)"},
      {Kind::no_permission, "Permission denied",
       "--host nowhere:7801: not allowed to listen there (Permission denied); choose another port, "
       "or 0 for any free one"},
      {Kind::cannot_listen, "Too many open files",
       "--host nowhere:7801: cannot listen there (Too many open files)"},
      {Kind::cannot_find, "Host not found", "cannot find nowhere:7801 (Host not found)"},
      {Kind::cannot_reach, "Connection refused",
       "cannot reach nowhere:7801 (Connection refused); is a game hosted there?"},
      {Kind::not_a_game, "bad version", "nowhere:7801 does not host a game here (bad version)"},
      {Kind::refused, "the game is full",
       "the host refused to let this player join: the game is full"},
      {Kind::refused, "\x1b[2J", "the host refused to let this player join: \\x1b[2J"},
      {Kind::closed, "", "the host closed the connection"},
      {Kind::closed, "going away", "going away"},
      {Kind::broken, "End of file", "End of file"},
      {Kind::not_welcomed, "", "nowhere:7801 has not welcomed this player in time"},
  };
  for (const WordsCase& c : cases) {
    EXPECT_EQ(failure_line({c.kind, "nowhere:7801", c.detail}), c.line) << c.line;
  }
}

}  // namespace
}  // namespace td::testing
