// SPDX-License-Identifier: GPL-3.0-or-later
// Two table servers behind Debian's nginx, which shares the tables out by
// the code in every request's path (hash on the code, consistent) and
// speaks TLS with a certificate made here: every table's players meet on
// one server, which alone has the table, and see one game; when one server
// is killed, its tables are unavailable until it is back, and the other's
// play on.
#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "net/join_code.hpp"
#include "net/net_support.hpp"
#include "net/nginx_run.hpp"
#include "net/table_players.hpp"

namespace td::testing {
namespace {

namespace fs = std::filesystem;

// The README's site, passing each table to one of the servers by its code.
// A table lives on its server alone: a server that is down is not failed
// over to another, which has no such table and would refuse its code as a
// wrong one; the proxy answers that it has no server for it, and the
// table's players try again until theirs is back.
std::string tables_configuration(const fs::path& prefix, std::uint16_t port,
                                 const TestCertificate& certificate,
                                 const std::vector<std::string>& servers) {
  std::string upstream =
      "  map $uri $table_code { ~^/t/([^/]+)/ $1; default ''; }\n"
      "  upstream tables {\n"
      "    hash $table_code consistent;\n";
  for (const std::string& server : servers) upstream += "    server " + server + " max_fails=0;\n";
  upstream +=
      "  }\n"
      "  proxy_next_upstream off;\n";
  return proxy_configuration(prefix, port, certificate, "tables", upstream);
}

// Two servers, each with its own state folder, behind nginx on a port of
// its own; a server can be killed and started again on its address.
class TablesBehindNginx : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string program = nginx_program();
    if (program.empty()) GTEST_SKIP() << "nginx is not installed (Debian: nginx-light)";
    certificate_ = make_certificate(dir, "proxy", "DNS:localhost,IP:127.0.0.1");
    if (!certificate_) GTEST_SKIP() << "no openssl to make a certificate with";
    const fs::path prefix = dir.path() / "nginx";
    open_for_nginx(prefix, *certificate_);
    port_ = free_port();
    for (std::size_t s = 0; s < servers.size(); ++s) start(s, "127.0.0.1:0");
    std::ofstream(prefix / "nginx.conf") << tables_configuration(
        prefix, port_, *certificate_, {servers[0]->address, servers[1]->address});
    nginx_ = std::make_unique<Nginx>(program, prefix, port_);
    ASSERT_TRUE(nginx_->started()) << nginx_->said();
    join = "wss://localhost:" + std::to_string(port_);
    trust = {"--tls-ca", certificate_->certificate.string()};
  }

  void TearDown() override {
    for (auto& server : servers) {
      if (!server) continue;
      server->process().kill(SIGTERM);
      EXPECT_EQ(server->process().wait(), 0);
    }
  }

  void start(std::size_t s, const std::string& listen) {
    const std::vector<std::string> behind = {
        "--public-url", "https://localhost:" + std::to_string(port_),
        "--limit",      "connections-per-address=400",
        "--limit",      "arrivals=400",
        "--limit",      "arrivals-per-second=400"};
    servers[s] = std::make_unique<TestServer>(
        dir, "server" + std::to_string(s + 1) + "-" + std::to_string(++starts_),
        dir.path() / ("state" + std::to_string(s + 1)), listen, behind);
  }

  // Which of the two servers has the table: looked for on each, from an
  // address of the table's own, since the server without it counts a
  // wrong code and slows down an address that makes many. -1: both or
  // neither.
  int server_of(const std::string& code, int table) {
    const std::string from = "127.0.2." + std::to_string(table + 1);
    const std::string keys = "/t/" + net::normalise_join_code(code) + "/keys";
    const bool first = http_get(servers[0]->address, keys, from).rfind("HTTP/1.1 200", 0) == 0;
    const bool second = http_get(servers[1]->address, keys, from).rfind("HTTP/1.1 200", 0) == 0;
    if (first == second) return -1;
    return first ? 0 : 1;
  }

  // A player through nginx, trusting its certificate.
  SeatedPlayer sit_behind(const std::string& name, const std::string& table,
                          const std::string& keys, std::vector<std::string> more = {}) {
    more.insert(more.end(), trust.begin(), trust.end());
    return sit(dir, name, join, table, keys, more);
  }

  TempDir dir;
  std::array<std::unique_ptr<TestServer>, 2> servers;
  std::string join;
  std::vector<std::string> trust;

 private:
  std::optional<TestCertificate> certificate_;
  std::uint16_t port_ = 0;
  std::unique_ptr<Nginx> nginx_;
  int starts_ = 0;
};

TEST_F(TablesBehindNginx, EachTablesPlayersMeetOnOneServerOfTwo) {
  constexpr int tables = 20;
  struct Seats {
    SeatedPlayer opener, other;
    std::string code;
  };
  std::vector<Seats> at(tables);
  for (int t = 0; t < tables; ++t) {
    at[t].opener = sit_behind("open" + std::to_string(t), "new", "5:x 5:y 3:2 \"Ann\" Enter",
                              {"--players", "2"});
    at[t].code = table_code(*at[t].opener.process);
  }
  for (int t = 0; t < tables; ++t) {
    at[t].other = sit_behind("other" + std::to_string(t), at[t].code, "\"Bo\" Enter 7:n");
  }
  int on_one = 0;
  for (int t = 0; t < tables; ++t) {
    SCOPED_TRACE("table " + std::to_string(t));
    EXPECT_EQ(at[t].opener.process->wait(), 0) << at[t].opener.process->stderr_text();
    EXPECT_EQ(at[t].other.process->wait(), 0) << at[t].other.process->stderr_text();
    // The table is on one server, and only there.
    const int on = server_of(at[t].code, t);
    ASSERT_NE(on, -1) << at[t].code;
    if (on == 0) ++on_one;
    expect_one_game({&at[t].opener, &at[t].other}, servers[on]->address, at[t].code,
                    "table " + std::to_string(t));
  }
  // Twenty codes at random: both servers have tables (all twenty on one
  // is a chance of one in half a million).
  EXPECT_GT(on_one, 0);
  EXPECT_LT(on_one, tables);
}

// One server killed mid-game: its tables' players are told that the table
// is unavailable and keep trying, the other server's tables play on and
// end; started again on its state, it has its tables as they were, their
// players come back by themselves, and every table is one game that its
// downloaded keys replay.
TEST_F(TablesBehindNginx, AKilledServersTablesAreUnavailableUntilItIsBack) {
  // Tables of three: two players type their keys and wait for the third,
  // who comes once the table's server is up. Tables are opened until both
  // servers have two at least (every code is one or the other's at even
  // odds: 24 tables miss that once in a hundred thousand times).
  constexpr int most_tables = 24;
  struct Seats {
    SeatedPlayer opener, second, third;
    std::string code;
    int on = -1;
    std::string before;
  };
  std::vector<Seats> at;
  std::array<int, 2> held{};
  while ((held[0] < 2 || held[1] < 2) && static_cast<int>(at.size()) < most_tables) {
    const int t = static_cast<int>(at.size());
    Seats& seats = at.emplace_back();
    const std::string n = std::to_string(t);
    seats.opener = sit_behind("opener" + n, "new", "5:x 5:y 3:3 \"Ann\" Enter", {"--players", "3"});
    seats.code = table_code(*seats.opener.process);
    seats.second = sit_behind("second" + n, seats.code, "\"Bo\" Enter");
    seats.on = server_of(seats.code, t);
    ASSERT_NE(seats.on, -1) << seats.code;
    ++held[static_cast<std::size_t>(seats.on)];
  }
  ASSERT_GE(held[0], 2);
  ASSERT_GE(held[1], 2);
  // Every key typed so far stamped (the opener's seven, the second's
  // three), then the first server killed.
  for (Seats& seats : at) {
    const std::string& address = servers[static_cast<std::size_t>(seats.on)]->address;
    ASSERT_TRUE(eventually([&] { return split_lines(keys_of(address, seats.code)).size() == 10; }))
        << seats.code;
    seats.before = keys_of(address, seats.code);
  }
  const std::string killed_address = servers[0]->address;
  servers[0]->process().kill(SIGKILL);
  servers[0]->process().wait();
  servers[0].reset();

  // The killed server's players are told so, and keep trying through the
  // proxy, which says it has no server for their table.
  for (int t = 0; t < static_cast<int>(at.size()); ++t) {
    if (at[t].on != 0) continue;
    GameProcess& second = *at[t].second.process;
    const std::string table = "table " + at[t].code;
    EXPECT_TRUE(eventually([&] {
      const std::string said = second.stderr_text();
      return said.find(table + " is unavailable: lost the connection to its server") !=
                 std::string::npos &&
             said.find(table +
                       " is still unavailable: the proxy in front has no server for it "
                       "now (502 Bad Gateway); trying again") != std::string::npos;
    })) << second.stderr_text();
  }
  // Meanwhile the other server's tables play on to their end, untouched.
  for (int t = 0; t < static_cast<int>(at.size()); ++t) {
    if (at[t].on != 1) continue;
    at[t].third = sit_behind("third" + std::to_string(t), at[t].code, "\"Cy\" Enter 7:n");
  }
  for (int t = 0; t < static_cast<int>(at.size()); ++t) {
    if (at[t].on != 1) continue;
    SCOPED_TRACE("table " + std::to_string(t) + " on the server that stayed");
    for (const SeatedPlayer* player : {&at[t].opener, &at[t].second, &at[t].third}) {
      EXPECT_EQ(player->process->wait(), 0) << player->process->stderr_text();
      EXPECT_EQ(player->process->stderr_text().find("unavailable"), std::string::npos)
          << player->process->stderr_text();
    }
    expect_one_game({&at[t].opener, &at[t].second, &at[t].third}, servers[1]->address, at[t].code,
                    "table " + std::to_string(t));
  }

  // Started again on the same state: every table as it was, and its
  // players back by themselves once the third has come.
  start(0, "127.0.0.1:" + port_of(killed_address));
  for (int t = 0; t < static_cast<int>(at.size()); ++t) {
    if (at[t].on != 0) continue;
    EXPECT_EQ(keys_of(servers[0]->address, at[t].code), at[t].before);
    at[t].third = sit_behind("third" + std::to_string(t), at[t].code, "\"Cy\" Enter 7:n");
  }
  for (int t = 0; t < static_cast<int>(at.size()); ++t) {
    if (at[t].on != 0) continue;
    SCOPED_TRACE("table " + std::to_string(t) + " on the server started again");
    for (const SeatedPlayer* player : {&at[t].opener, &at[t].second, &at[t].third}) {
      EXPECT_EQ(player->process->wait(), 0) << player->process->stderr_text();
    }
    for (const SeatedPlayer* player : {&at[t].opener, &at[t].second}) {
      EXPECT_NE(player->process->stderr_text().find("back in the game at table " + at[t].code),
                std::string::npos)
          << player->process->stderr_text();
    }
    expect_one_game({&at[t].opener, &at[t].second, &at[t].third}, servers[0]->address, at[t].code,
                    "table " + std::to_string(t));
  }
}

}  // namespace
}  // namespace td::testing
