// SPDX-License-Identifier: GPL-3.0-or-later
// Games played through a table server on this machine: the real binary
// serving, headless players that open tables and sit at them, each its own
// process. Every machine at a table must show the game that one process
// shows replaying the table's keys, and the key script the server hands
// out for the table must be those keys.
#include "net/table_server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <regex>
#include <thread>

#include "net/net_support.hpp"

namespace td::testing {
namespace {

// A table server: its standard error read as it comes.
class TestServer {
 public:
  TestServer(const TempDir& dir, const std::string& name, const std::filesystem::path& state,
             const std::string& listen = "127.0.0.1:0") {
    process_ = std::make_unique<GameProcess>(
        dir.path(), name, std::vector<std::string>{"--serve", listen, "--state", state.string()},
        true);
    // "serving tables at 127.0.0.1:PORT, kept in STATE"
    const std::string serving = "serving tables at ";
    while (const auto line = process_->next_stderr_line()) {
      const auto at = line->find(serving);
      if (at == std::string::npos) continue;
      address = line->substr(at + serving.size(), line->find(',', at) - at - serving.size());
      return;
    }
    throw std::runtime_error("the server showed no address: " + process_->stderr_text());
  }
  std::string address;
  GameProcess& process() { return *process_; }

 private:
  std::unique_ptr<GameProcess> process_;
};

std::string port_of(const std::string& address) { return address.substr(address.rfind(':') + 1); }

// One GET, the connection closed after: the whole answer.
std::string http_get(const std::string& address, const std::string& path) {
  RawConnection connection(address);
  connection.write("GET " + path + " HTTP/1.1\r\nHost: " + address +
                   "\r\nConnection: close\r\n\r\n");
  return connection.read_to_end();
}

std::string body_of(const std::string& answer) {
  const auto end = answer.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

// Whether the condition came true within a generous while.
template <typename Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// A headless player at a table: its record, trace and screens.
struct SeatedPlayer {
  PlayerFiles files;
  std::unique_ptr<GameProcess> process;
};

SeatedPlayer sit(const TempDir& dir, const std::string& name, const std::string& server,
                 const std::string& table, const std::string& keys,
                 const std::vector<std::string>& more = {}) {
  SeatedPlayer player;
  player.files = {dir.path() / (name + ".record"), dir.path() / (name + ".trace"),
                  dir.path() / (name + ".screens")};
  const auto script = dir.write(name + ".keys", keys);
  std::vector<std::string> arguments = {"--headless",
                                        "--join",
                                        server,
                                        "--table",
                                        table,
                                        "--keys",
                                        script.string(),
                                        "--record",
                                        player.files.record.string(),
                                        "--trace",
                                        player.files.trace.string(),
                                        "--screens",
                                        player.files.screens.string()};
  arguments.insert(arguments.end(), more.begin(), more.end());
  player.process = std::make_unique<GameProcess>(dir.path(), name, arguments, table == "new");
  return player;
}

// Reads the opener's standard error to its "table CODE".
std::string table_code(GameProcess& opener) {
  const std::regex shown(R"(tickertape-duel: table ([0-9A-Z]{4}-[0-9A-Z]{4})$)");
  while (const auto line = opener.next_stderr_line()) {
    std::smatch found;
    if (std::regex_search(*line, found, shown)) return found[1];
  }
  throw std::runtime_error("no table code: " + opener.stderr_text());
}

// Every player at a table wrote the same keys, trace and screens, which a
// lone headless replay of those keys gives again; and the server's key
// script of the table is those keys.
void expect_one_game(const std::vector<const SeatedPlayer*>& players, const std::string& server,
                     const std::string& code, const std::string& table) {
  ASSERT_FALSE(players.empty());
  const PlayerFiles& first = players.front()->files;
  EXPECT_FALSE(read_file(first.record).empty()) << table;
  for (const SeatedPlayer* player : players) {
    EXPECT_EQ(read_file(player->files.record), read_file(first.record)) << table << ": keys";
    EXPECT_EQ(file_lines(player->files.trace), file_lines(first.trace)) << table << ": trace";
    EXPECT_EQ(screen_files(player->files.screens), screen_files(first.screens))
        << table << ": screens";
  }
  expect_replays_to_the_same_game(first.record, first.trace, first.screens);
  const std::string answer = http_get(server, "/t/" + code + "/keys");
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
  EXPECT_EQ(body_of(answer), read_file(first.record)) << table << ": the server's key script";
}

TEST(TableServer, EveryTableIsOneGameThatEveryoneAtItSees) {
  TempDir dir;
  TestServer server(dir, "server", dir.path() / "state");
  // Tables of two players and a watcher each, played at once.
  constexpr int tables = 3;
  struct Seats {
    SeatedPlayer opener, other, watcher;
    std::string code;
  };
  std::vector<Seats> at(tables);
  for (int t = 0; t < tables; ++t) {
    at[t].opener = sit(dir, "open" + std::to_string(t), server.address, "new",
                       "5:x 5:y 3:2 \"Ann\" Enter", {"--players", "2"});
    at[t].code = table_code(*at[t].opener.process);
  }
  for (int t = 0; t < tables; ++t) {
    at[t].watcher =
        sit(dir, "watch" + std::to_string(t), server.address, at[t].code, "", {"--watch"});
  }
  // The watchers are there before the game can end.
  ASSERT_TRUE(eventually([&] {
    return body_of(http_get(server.address, "/metrics"))
               .find("tickertape_watchers " + std::to_string(tables) + "\n") != std::string::npos;
  }));
  for (int t = 0; t < tables; ++t) {
    at[t].other =
        sit(dir, "other" + std::to_string(t), server.address, at[t].code, "\"Bo\" Enter 7:n");
  }
  for (int t = 0; t < tables; ++t) {
    for (const SeatedPlayer* player : {&at[t].opener, &at[t].other, &at[t].watcher}) {
      EXPECT_EQ(player->process->wait(), 0) << player->process->stderr_text();
    }
    expect_one_game({&at[t].opener, &at[t].other, &at[t].watcher}, server.address, at[t].code,
                    "table " + std::to_string(t));
  }
  // A code of no table is told as no more than that.
  const std::string wrong = http_get(server.address, "/t/2222-2222/keys");
  EXPECT_EQ(wrong.rfind("HTTP/1.1 404", 0), 0u) << wrong;
  server.process().kill(SIGTERM);
  EXPECT_EQ(server.process().wait(), 0);
}

TEST(TableServer, AServerKilledAndStartedAgainPlaysEveryTableOn) {
  TempDir dir;
  const auto state = dir.path() / "state";
  auto server = std::make_unique<TestServer>(dir, "server1", state);
  const std::string address = server->address;
  // The opener types its keys and waits for a second player, who comes
  // only once the server has been killed and started again.
  SeatedPlayer opener =
      sit(dir, "opener", address, "new", "5:x 5:y 3:2 \"Ann\" Enter", {"--players", "2"});
  const std::string code = table_code(*opener.process);
  const auto keys_served = [&] { return body_of(http_get(address, "/t/" + code + "/keys")); };
  // Every key of the opener stamped, then the server killed.
  ASSERT_TRUE(eventually([&] { return split_lines(keys_served()).size() == 9; }));
  const std::string before = keys_served();
  server->process().kill(SIGKILL);
  server->process().wait();
  server.reset();

  server = std::make_unique<TestServer>(dir, "server2", state, "127.0.0.1:" + port_of(address));
  EXPECT_EQ(keys_served(), before);
  SeatedPlayer other = sit(dir, "other", address, code, "\"Bo\" Enter 7:n");
  EXPECT_EQ(other.process->wait(), 0) << other.process->stderr_text();
  EXPECT_EQ(opener.process->wait(), 0) << opener.process->stderr_text();
  expect_one_game({&opener, &other}, address, code, "the table resumed");

  // The table's key script plays on alone, as any saved game does: the
  // game as the table left it (but its end), then the new keys.
  const auto script = dir.write("table.keys", keys_served());
  const auto alone = dir.path() / "alone.trace";
  const auto more = dir.write("more.keys", "\"Cy\"");
  GameProcess continued(dir.path(), "alone",
                        {"--headless", "--continue", script.string(), "--keys", more.string(),
                         "--trace", alone.string(), "--no-save"});
  EXPECT_EQ(continued.wait(), 0) << continued.stderr_text();
  const auto played = file_lines(alone);
  const auto whole = file_lines(opener.files.trace);
  ASSERT_GE(whole.size(), 2u);
  const auto shown = static_cast<long>(whole.size() - 2);
  ASSERT_GE(static_cast<long>(played.size()), shown);
  EXPECT_EQ((std::vector<std::string>{played.begin(), played.begin() + shown}),
            (std::vector<std::string>{whole.begin(), whole.begin() + shown}));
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

// Each figure on its line; a counter of every reason a message is dropped.
TEST(TableServer, MetricsTextSaysEveryFigure) {
  net::ServerFigures figures;
  figures.tables = 3;
  figures.players = 7;
  figures.watchers = 2;
  figures.keys = 1234;
  figures.dropped[0] = 5;
  figures.wrong_codes = 9;
  figures.refused = {{"typists", 4}, {"tables_per_address", 1}};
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
      "tickertape_connections_refused_total{reason=\"tables_per_address\"} 1",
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
