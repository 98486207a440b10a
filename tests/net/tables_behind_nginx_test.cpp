// SPDX-License-Identifier: GPL-3.0-or-later
// Two table servers behind Debian's nginx, which shares the tables out by
// the code in every request's path (hash on the code, consistent) and
// speaks TLS with a certificate made here: every table's players meet on
// one server, which alone has the table, and see one game.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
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
std::string tables_configuration(const fs::path& prefix, std::uint16_t port,
                                 const TestCertificate& certificate,
                                 const std::vector<std::string>& servers) {
  std::string upstream =
      "  map $uri $table_code { ~^/t/([^/]+)/ $1; default ''; }\n"
      "  upstream tables {\n"
      "    hash $table_code consistent;\n";
  for (const std::string& server : servers) upstream += "    server " + server + ";\n";
  upstream += "  }\n";
  return proxy_configuration(prefix, port, certificate, "tables", upstream);
}

TEST(TablesBehindNginx, EachTablesPlayersMeetOnOneServerOfTwo) {
  const std::string program = nginx_program();
  if (program.empty()) GTEST_SKIP() << "nginx is not installed (Debian: nginx-light)";
  TempDir dir;
  const auto certificate = make_certificate(dir, "proxy", "DNS:localhost,IP:127.0.0.1");
  if (!certificate) GTEST_SKIP() << "no openssl to make a certificate with";
  const fs::path prefix = dir.path() / "nginx";
  open_for_nginx(prefix, *certificate);

  const std::uint16_t port = free_port();
  const std::string public_url = "https://localhost:" + std::to_string(port);
  const std::vector<std::string> behind = {
      "--public-url", public_url,     "--limit", "connections-per-address=400",
      "--limit",      "arrivals=400", "--limit", "arrivals-per-second=400"};
  TestServer one(dir, "server1", dir.path() / "state1", "127.0.0.1:0", behind);
  TestServer two(dir, "server2", dir.path() / "state2", "127.0.0.1:0", behind);
  std::ofstream(prefix / "nginx.conf")
      << tables_configuration(prefix, port, *certificate, {one.address, two.address});
  Nginx nginx(program, prefix, port);
  ASSERT_TRUE(nginx.started()) << nginx.said();

  const std::string join = "wss://localhost:" + std::to_string(port);
  const std::vector<std::string> trust = {"--tls-ca", certificate->certificate.string()};
  constexpr int tables = 20;
  struct Seats {
    SeatedPlayer opener, other;
    std::string code;
  };
  std::vector<Seats> at(tables);
  for (int t = 0; t < tables; ++t) {
    std::vector<std::string> opening = trust;
    opening.insert(opening.end(), {"--players", "2"});
    at[t].opener =
        sit(dir, "open" + std::to_string(t), join, "new", "5:x 5:y 3:2 \"Ann\" Enter", opening);
    at[t].code = table_code(*at[t].opener.process);
  }
  for (int t = 0; t < tables; ++t) {
    at[t].other =
        sit(dir, "other" + std::to_string(t), join, at[t].code, "\"Bo\" Enter 7:n", trust);
  }
  int on_one = 0;
  for (int t = 0; t < tables; ++t) {
    SCOPED_TRACE("table " + std::to_string(t));
    EXPECT_EQ(at[t].opener.process->wait(), 0) << at[t].opener.process->stderr_text();
    EXPECT_EQ(at[t].other.process->wait(), 0) << at[t].other.process->stderr_text();
    // The table is on one server, and only there. Each table is looked
    // for from an address of its own: the server without it counts a
    // wrong code, and slows down an address that makes many.
    const std::string from = "127.0.2." + std::to_string(t + 1);
    const std::string keys = "/t/" + net::normalise_join_code(at[t].code) + "/keys";
    const bool first = http_get(one.address, keys, from).rfind("HTTP/1.1 200", 0) == 0;
    const bool second = http_get(two.address, keys, from).rfind("HTTP/1.1 200", 0) == 0;
    EXPECT_NE(first, second) << at[t].code;
    if (first) ++on_one;
    expect_one_game({&at[t].opener, &at[t].other}, first ? one.address : two.address, at[t].code,
                    "table " + std::to_string(t));
  }
  // Twenty codes at random: both servers have tables (all twenty on one
  // is a chance of one in half a million).
  EXPECT_GT(on_one, 0);
  EXPECT_LT(on_one, tables);
  for (TestServer* server : {&one, &two}) {
    server->process().kill(SIGTERM);
    EXPECT_EQ(server->process().wait(), 0);
  }
}

}  // namespace
}  // namespace td::testing
