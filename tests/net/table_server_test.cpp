// SPDX-License-Identifier: GPL-3.0-or-later
// Games played through a table server on this machine: the real binary
// serving, headless players that open tables and sit at them, each its own
// process. Every machine at a table must show the game that one process
// shows replaying the table's keys, and the key script the server hands
// out for the table must be those keys.
#include "net/table_server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <thread>

#include "net/join_code.hpp"
#include "net/net_support.hpp"
#include "net/table_players.hpp"

namespace td::testing {
namespace {

// Room for every player of the tests on one address, as a club behind one
// router would need.
const std::vector<std::string> room_for_tests = {"--limit", "connections-per-address=400",
                                                 "--limit", "arrivals=400",
                                                 "--limit", "arrivals-per-second=400"};

TEST(TableServer, EveryTableIsOneGameThatEveryoneAtItSees) {
  TempDir dir;
  TestServer server(dir, "server", dir.path() / "state", "127.0.0.1:0", room_for_tests);
  // Twenty tables played at once, of two or three players, every fourth
  // with a watcher too, who is there from before the game can end.
  constexpr int tables = 20;
  struct Seats {
    SeatedPlayer opener;
    std::vector<SeatedPlayer> others;
    std::optional<SeatedPlayer> watcher;
    std::string code;
    int players = 2;
  };
  std::vector<Seats> at(tables);
  for (int t = 0; t < tables; ++t) {
    at[t].players = 2 + t % 2;
    at[t].opener = sit(dir, "open" + std::to_string(t), server.address, "new",
                       "5:x 5:y 3:" + std::to_string(at[t].players) + " \"Ann\" Enter",
                       {"--players", std::to_string(at[t].players)});
    at[t].code = table_code(*at[t].opener.process);
  }
  int watchers = 0;
  for (int t = 0; t < tables; t += 4) {
    at[t].watcher =
        sit(dir, "watch" + std::to_string(t), server.address, at[t].code, "", {"--watch"});
    ++watchers;
  }
  ASSERT_TRUE(eventually([&] {
    return body_of(http_get(server.address, "/metrics"))
               .find("tickertape_watchers " + std::to_string(watchers) + "\n") != std::string::npos;
  }));
  // The others join late: once the opener's seven keys are played, which
  // they catch up with by replay.
  for (const Seats& seats : at) {
    ASSERT_TRUE(
        eventually([&] { return split_lines(keys_of(server.address, seats.code)).size() == 7; }));
  }
  const char* const other_keys[] = {"\"Bo\" Enter", "\"Cy\" Enter"};
  for (int t = 0; t < tables; ++t) {
    for (int p = 1; p < at[t].players; ++p) {
      const std::string keys =
          p == at[t].players - 1 ? std::string(other_keys[p - 1]) + " 7:n" : other_keys[p - 1];
      at[t].others.push_back(sit(dir, "other" + std::to_string(t) + "-" + std::to_string(p),
                                 server.address, at[t].code, keys));
    }
  }
  for (int t = 0; t < tables; ++t) {
    std::vector<const SeatedPlayer*> everyone = {&at[t].opener};
    for (const SeatedPlayer& other : at[t].others) everyone.push_back(&other);
    if (at[t].watcher) everyone.push_back(&*at[t].watcher);
    for (const SeatedPlayer* player : everyone) {
      EXPECT_EQ(player->process->wait(), 0) << player->process->stderr_text();
    }
    expect_one_game(everyone, server.address, at[t].code, "table " + std::to_string(t));
  }
  // A code of no table is told as no more than that.
  const std::string wrong = http_get(server.address, "/t/22222222/keys");
  EXPECT_EQ(wrong.rfind("HTTP/1.1 404", 0), 0u) << wrong;
  server.process().kill(SIGTERM);
  EXPECT_EQ(server.process().wait(), 0);
}

TEST(TableServer, AServerKilledAndStartedAgainPlaysEveryTableOn) {
  TempDir dir;
  const auto state = dir.path() / "state";
  auto server = std::make_unique<TestServer>(dir, "server1", state);
  const std::string address = server->address;
  // Tables of three: two players type their keys, then the server is
  // killed mid-game; the third comes once it has started again, and the
  // two come back by themselves.
  constexpr int tables = 3;
  struct Seats {
    SeatedPlayer opener, second, third;
    std::string code;
    std::string before;
  };
  std::vector<Seats> at(tables);
  for (int t = 0; t < tables; ++t) {
    const std::string n = std::to_string(t);
    at[t].opener =
        sit(dir, "opener" + n, address, "new", "5:x 5:y 3:3 \"Ann\" Enter", {"--players", "3"});
    at[t].code = table_code(*at[t].opener.process);
    at[t].second = sit(dir, "second" + n, address, at[t].code, "\"Bo\" Enter");
  }
  // Every key typed so far stamped (the opener's seven, the second's
  // three), then the server killed.
  for (Seats& seats : at) {
    ASSERT_TRUE(eventually([&] { return split_lines(keys_of(address, seats.code)).size() == 10; }));
    seats.before = keys_of(address, seats.code);
  }
  server->process().kill(SIGKILL);
  server->process().wait();
  server.reset();

  server = std::make_unique<TestServer>(dir, "server2", state, "127.0.0.1:" + port_of(address));
  for (int t = 0; t < tables; ++t) {
    EXPECT_EQ(keys_of(address, at[t].code), at[t].before);
    at[t].third = sit(dir, "third" + std::to_string(t), address, at[t].code, "\"Cy\" Enter 7:n");
  }
  for (int t = 0; t < tables; ++t) {
    for (const SeatedPlayer* player : {&at[t].opener, &at[t].second, &at[t].third}) {
      EXPECT_EQ(player->process->wait(), 0) << player->process->stderr_text();
    }
    expect_one_game({&at[t].opener, &at[t].second, &at[t].third}, address, at[t].code,
                    "table " + std::to_string(t) + ", resumed");
  }
  for (int t = 0; t < tables; ++t) {
    EXPECT_NE(at[t].opener.process->stderr_text().find("back in the game"), std::string::npos)
        << at[t].opener.process->stderr_text();
  }

  // The table's key script plays on alone, as any saved game does: the
  // game as the table left it (but its end), then the new keys.
  const auto script = dir.write("table.keys", keys_of(address, at[0].code));
  const auto alone = dir.path() / "alone.trace";
  const auto more = dir.write("more.keys", "\"Di\"");
  GameProcess continued(dir.path(), "alone",
                        {"--headless", "--continue", script.string(), "--keys", more.string(),
                         "--trace", alone.string(), "--no-save"});
  EXPECT_EQ(continued.wait(), 0) << continued.stderr_text();
  const auto played = file_lines(alone);
  const auto whole = file_lines(at[0].opener.files.trace);
  ASSERT_GE(whole.size(), 2u);
  const auto shown = static_cast<long>(whole.size() - 2);
  ASSERT_GE(static_cast<long>(played.size()), shown);
  EXPECT_EQ((std::vector<std::string>{played.begin(), played.begin() + shown}),
            (std::vector<std::string>{whole.begin(), whole.begin() + shown}));

  // A SIGTERM ends the server cleanly, every history on disk: a server
  // started after it has every table as it was.
  std::vector<std::string> ended;
  for (const Seats& seats : at) ended.push_back(keys_of(address, seats.code));
  server->process().kill(SIGTERM);
  EXPECT_EQ(server->process().wait(), 0);
  EXPECT_NE(server->process().stderr_text().find("stopped by SIGTERM; every table's history is "
                                                 "synced"),
            std::string::npos)
      << server->process().stderr_text();
  server = std::make_unique<TestServer>(dir, "server3", state, "127.0.0.1:" + port_of(address));
  for (int t = 0; t < tables; ++t) EXPECT_EQ(keys_of(address, at[t].code), ended[t]);
  server->process().kill(SIGTERM);
  EXPECT_EQ(server->process().wait(), 0);
}

TEST(TableServer, HealthMetricsAndTheLogAreServed) {
  TempDir dir;
  TestServer server(dir, "server", dir.path() / "state");
  const std::string health = http_get(server.address, "/healthz");
  EXPECT_EQ(health.rfind("HTTP/1.1 200", 0), 0u) << health;
  EXPECT_EQ(body_of(health), "ok\n");
  SeatedPlayer opener = sit(dir, "opener", server.address, "new", "5:x 5:y", {"--players", "1"});
  const std::string code = table_code(*opener.process);
  EXPECT_EQ(opener.process->wait(), 0) << opener.process->stderr_text();
  const std::string metrics = body_of(http_get(server.address, "/metrics"));
  for (const char* line :
       {"tickertape_tables 1\n", "tickertape_keys_total 2\n", "tickertape_players 0\n",
        "tickertape_watchers 0\n", "tickertape_wrong_codes_total 0\n"}) {
    EXPECT_NE(metrics.find(line), std::string::npos) << line << " in\n" << metrics;
  }
  server.process().kill(SIGTERM);
  EXPECT_EQ(server.process().wait(), 0);
  const std::string said = server.process().stderr_text();
  EXPECT_NE(said.find("table " + code + " opened by 127.0.0.1"), std::string::npos) << said;
  EXPECT_NE(said.find("table " + code + " ended"), std::string::npos) << said;
}

// A WebSocket asked for, raw: the server's whole answer when it refuses.
std::string upgrade_answer(const std::string& address, const std::string& target) {
  RawConnection connection(address);
  connection.write("GET " + target + " HTTP/1.1\r\nHost: " + address +
                   "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                   "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                   "Sec-WebSocket-Version: 13\r\n\r\n");
  return connection.read_to_end();
}

// What a browser's page is told when the server refuses its WebSocket,
// which a page cannot read from a refused upgrade: the WebSocket is taken
// and closed at once, its close code 4000 and the status, its reason the
// refusal's words.
boost::beast::websocket::close_reason page_refusal(const std::string& address,
                                                   const std::string& target) {
  namespace websocket = boost::beast::websocket;
  boost::asio::io_context io;
  websocket::stream<boost::asio::ip::tcp::socket> ws(io);
  const auto colon = address.rfind(':');
  boost::asio::ip::tcp::resolver resolver(io);
  boost::asio::connect(ws.next_layer(),
                       resolver.resolve(address.substr(0, colon), address.substr(colon + 1)));
  ws.set_option(websocket::stream_base::decorator([&address](websocket::request_type& request) {
    request.set(boost::beast::http::field::origin, "http://" + address);
  }));
  ws.handshake(address, target);
  boost::beast::flat_buffer buffer;
  boost::beast::error_code error;
  ws.read(buffer, error);
  EXPECT_EQ(error, websocket::error::closed) << target;
  return ws.reason();
}

struct LimitCase {
  const char* setting;             // given to --limit
  std::vector<const char*> holds;  // connections seated first, each saying hello
  const char* refused;             // the request turned away
  const char* status;
  const char* limit;  // named in the answer, the log and the metrics
};

// Every limit turns away what passes it, says which limit that was, logs
// it and counts it; what came before it is seated.
TEST(TableServer, EachLimitRefusesAndSaysWhichLimitItIs) {
  const LimitCase cases[] = {
      {"tables=1", {"/t/22222222/play?open=2"}, "/t/33333333/play?open=2", "503", "tables"},
      {"tables-per-hour=1",
       {"/t/22222222/play?open=2"},
       "/t/33333333/play?open=2",
       "429",
       "tables-per-hour"},
      {"typists=1", {"/t/22222222/play?open=1"}, "/t/22222222/play", "503", "typists"},
      {"typists=1", {}, "/t/22222222/play?open=2", "503", "typists"},
      {"watchers=1",
       {"/t/22222222/play?open=2", "/t/22222222/watch"},
       "/t/22222222/watch",
       "503",
       "watchers"},
      {"connections-per-address=1",
       {"/t/22222222/play?open=2"},
       "/t/22222222/watch",
       "503",
       "connections-per-address"},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.setting);
    TempDir dir;
    TestServer server(dir, "server", dir.path() / "state", "127.0.0.1:0", {"--limit", c.setting});
    std::vector<std::unique_ptr<RawPlayer>> held;
    for (const char* path : c.holds) {
      held.push_back(std::make_unique<RawPlayer>(server.address, "", "", path));
      EXPECT_EQ(held.back()->hello("2222-2222").rfind("welcome ", 0), 0u) << path;
    }
    const std::string answer = upgrade_answer(server.address, c.refused);
    EXPECT_EQ(answer.rfind(std::string("HTTP/1.1 ") + c.status, 0), 0u) << answer;
    EXPECT_NE(body_of(answer).find(std::string("(limit ") + c.limit + ")"), std::string::npos)
        << answer;
    const std::string counted =
        std::string("tickertape_connections_refused_total{reason=\"") + c.limit + "\"} 1\n";
    EXPECT_NE(body_of(http_get(server.address, "/metrics")).find(counted), std::string::npos)
        << counted;
    const auto told = page_refusal(server.address, c.refused);
    EXPECT_EQ(static_cast<int>(told.code), 4000 + std::stoi(c.status));
    EXPECT_EQ(std::string(told.reason.data(), told.reason.size()) + "\n", body_of(answer));
    held.clear();
    server.process().kill(SIGTERM);
    EXPECT_EQ(server.process().wait(), 0);
    const std::string said = server.process().stderr_text();
    EXPECT_NE(said.find(std::string("refused a connection from 127.0.0.1: limit ") + c.limit),
              std::string::npos)
        << said;
  }
}

// Guessing at codes by asking for tables' keys is slowed down as wrong
// codes in a hello are, and the right code from another address is
// still served.
TEST(TableServer, WrongCodesForKeysAreSlowedDown) {
  TempDir dir;
  TestServer server(dir, "server", dir.path() / "state");
  RawPlayer opener(server.address, "", "", "/t/22222222/play?open=2");
  ASSERT_EQ(opener.hello("22222222").rfind("welcome ", 0), 0u);
  std::string answer;
  for (int guess = 0; guess < 50; ++guess) {
    RawConnection connection(server.address, "127.0.0.9");
    connection.write("GET /t/3333" + std::to_string(3333 + guess % 2) +
                     "/keys HTTP/1.1\r\nHost: " + server.address + "\r\nConnection: close\r\n\r\n");
    answer = connection.read_to_end();
    if (answer.rfind("HTTP/1.1 429", 0) == 0) break;
    EXPECT_EQ(answer.rfind("HTTP/1.1 404", 0), 0u) << answer;
  }
  EXPECT_EQ(answer.rfind("HTTP/1.1 429", 0), 0u) << answer;
  EXPECT_NE(body_of(answer).find("(limit wrong-codes)"), std::string::npos) << answer;
  EXPECT_EQ(http_get(server.address, "/t/22222222/keys").rfind("HTTP/1.1 200", 0), 0u);
  const std::string metrics = body_of(http_get(server.address, "/metrics"));
  EXPECT_EQ(metrics.find("tickertape_wrong_codes_total 0\n"), std::string::npos) << metrics;
  server.process().kill(SIGTERM);
  EXPECT_EQ(server.process().wait(), 0);
}

// Each figure on its line; a counter of every reason a message is dropped.
TEST(TableServer, MetricsTextSaysEveryFigure) {
  net::ServerFigures figures;
  figures.tables = 3;
  figures.players = 7;
  figures.watchers = 2;
  figures.keys = 1234;
  figures.dropped[0] = 5;
  figures.wrong_codes = 9;
  figures.refused = {{"typists", 4}, {"tables-per-hour", 1}};
  const std::vector<std::string> lines = split_lines(net::metrics_text(figures));
  const std::vector<std::string> expected = {
      "# TYPE tickertape_tables gauge",
      "tickertape_tables 3",
      "tickertape_players 7",
      "tickertape_watchers 2",
      "# TYPE tickertape_keys_total counter",
      "tickertape_keys_total 1234",
      "tickertape_wrong_codes_total 9",
      "tickertape_connections_refused_total{reason=\"typists\"} 4",
      "tickertape_connections_refused_total{reason=\"tables-per-hour\"} 1",
  };
  for (const std::string& line : expected) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  }
  std::size_t dropped = 0;
  for (const std::string& line : lines) {
    if (line.rfind("tickertape_messages_dropped_total{reason=\"", 0) == 0) ++dropped;
  }
  EXPECT_EQ(dropped, net::fault_count);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.starts_with("tickertape_messages_dropped_total") &&
                                   line.ends_with("} 5");
                          }),
            1);
}

}  // namespace
}  // namespace td::testing
