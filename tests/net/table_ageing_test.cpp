// SPDX-License-Identifier: GPL-3.0-or-later
// How a table server ages its tables, on a clock that the test moves on by
// days at once: tables nobody is at are closed after the idle time, their
// histories kept and removed after the keep time; a table somebody is at,
// or was at lately, stays; nothing in the state folder but the server's
// own closed histories is ever removed; a server started again ages the
// tables it resumes from their last key; and ended tables make room for
// new ones when the server has all its tables.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/join_code.hpp"
#include "net/net_support.hpp"
#include "net/table_players.hpp"
#include "net/table_server.hpp"

namespace td::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using SystemClock = std::chrono::system_clock;
using Days = std::chrono::duration<long long, std::ratio<86400>>;

// A time of day that stands still until the test moves it on.
class TestClock {
 public:
  SystemClock::time_point now() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return now_;
  }
  void move_on(SystemClock::duration by) {
    const std::lock_guard<std::mutex> lock(mutex_);
    now_ += by;
  }

 private:
  std::mutex mutex_;
  SystemClock::time_point now_ = SystemClock::now();
};

// What the server told its operator.
class Told {
 public:
  void add(const net::ServerNotice& notice) {
    const std::lock_guard<std::mutex> lock(mutex_);
    notices_.push_back(notice);
  }
  // Of the table's code, as the notices show it ("22222222").
  int count(net::ServerNotice::Kind kind, const std::string& code) {
    const std::string shown = net::chosen_join_code(code).value_or(code);
    const std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const net::ServerNotice& notice : notices_) {
      if (notice.kind == kind && notice.code == shown) ++n;
    }
    return n;
  }

 private:
  std::mutex mutex_;
  std::vector<net::ServerNotice> notices_;
};

class TableAgeing : public ::testing::Test {
 protected:
  std::unique_ptr<net::TableServer> start(int tables = 5000) {
    net::ServerSettings settings;
    settings.address = net::NetAddress{"127.0.0.1", 0};
    settings.state = state;
    settings.names = std::vector<std::string>{"127.0.0.1"};
    settings.limits.tables = tables;
    settings.times.idle_close = Days(7);
    settings.times.remove_after = Days(30);
    settings.times.sweep = 20ms;
    settings.clock = [clock = clock] { return clock->now(); };
    settings.notice = [told = told](const net::ServerNotice& notice) { told->add(notice); };
    auto server = std::make_unique<net::TableServer>(settings);
    address = server->address();
    return server;
  }

  // A player who opens a table (players: how many it is for) or sits at
  // one, welcomed.
  std::unique_ptr<RawPlayer> sit(const std::string& code, int players = 0) {
    const std::string path =
        "/t/" + code + "/play" + (players > 0 ? "?open=" + std::to_string(players) : std::string());
    auto player = std::make_unique<RawPlayer>(address, "", "", path);
    EXPECT_EQ(player->hello(code).rfind("welcome ", 0), 0u) << code;
    return player;
  }

  // A key typed at the table, waited for until the table has it.
  void type(RawPlayer& player, int number, std::size_t keys_then, const std::string& code) {
    player.send("key " + std::to_string(number) + " a");
    ASSERT_TRUE(eventually([&] { return split_lines(keys_of(address, code)).size() == keys_then; }))
        << code;
  }

  int tables_held() {
    const std::string metrics = body_of(http_get(address, "/metrics"));
    const std::string name = "\ntickertape_tables ";
    const auto at = metrics.find(name);
    return at == std::string::npos ? -1 : std::stoi(metrics.substr(at + name.size()));
  }

  // The table's close told: the sweep that closed it is over once the
  // server has answered a request after it, on the same thread.
  bool closed(const std::string& code) {
    if (!eventually([&] { return told->count(net::ServerNotice::Kind::table_closed, code) == 1; }))
      return false;
    return tables_held() >= 0;
  }

  int closes(const std::string& code) {
    return told->count(net::ServerNotice::Kind::table_closed, code);
  }

  fs::path file(const std::string& name) const { return state / name; }

  void write_aged(const std::string& name, const std::string& text, SystemClock::duration age) {
    std::ofstream(file(name)) << text;
    fs::last_write_time(file(name), std::chrono::file_clock::from_sys(clock->now() - age));
  }

  TempDir dir;
  fs::path state = dir.path() / "state";
  std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
  std::shared_ptr<Told> told = std::make_shared<Told>();
  std::string address;
};

const std::string a_history = "# tickertape-duel table 66666666 players 2\n12:a # 1 1\n";

TEST_F(TableAgeing, IdleTablesCloseAndTheirHistoriesGoAfterTheKeepTime) {
  const auto server = start();
  // Left idle from the start; somebody at it all along; idle but for a
  // key typed on the sixth day.
  auto idle = sit("22222222", 2);
  type(*idle, 1, 1, "22222222");
  idle->leave();
  auto staying = sit("33333333", 2);
  auto lately = sit("44444444", 2);
  type(*lately, 1, 1, "44444444");
  lately->leave();
  // What else is in the folder, long old: none of it is a closed table's
  // history, though two are named as one.
  const std::vector<std::pair<std::string, std::string>> not_histories = {
      {"notes.txt", "the operator's own\n"},
      {"55555555.closed", "not a history\n"},
      {"backup.closed", a_history},
      {"7777.closed", a_history},
  };
  for (const auto& [name, text] : not_histories) write_aged(name, text, Days(400));

  clock->move_on(Days(6));
  auto back = sit("44444444");
  type(*back, 1, 2, "44444444");
  back->leave();
  const std::string idle_history = read_file(file("22222222.keys"));

  // A week and an hour in: only the idle table is closed, its history kept.
  clock->move_on(Days(1) + 1h);
  ASSERT_TRUE(closed("22222222"));
  EXPECT_EQ(closes("33333333"), 0);
  EXPECT_EQ(closes("44444444"), 0);
  EXPECT_EQ(tables_held(), 2);
  EXPECT_FALSE(fs::exists(file("22222222.keys")));
  EXPECT_EQ(read_file(file("22222222.closed")), idle_history);
  EXPECT_EQ(http_get(address, "/t/22222222/keys").rfind("HTTP/1.1 404", 0), 0u);
  const std::string metrics = body_of(http_get(address, "/metrics"));
  EXPECT_NE(metrics.find("\ntickertape_tables 2\n"), std::string::npos) << metrics;

  // A week after its last key the other idle table closes; the first's
  // history, closed 29 days ago, is still kept.
  clock->move_on(Days(29));
  ASSERT_TRUE(closed("44444444"));
  EXPECT_EQ(closes("33333333"), 0);
  EXPECT_EQ(tables_held(), 1);
  EXPECT_TRUE(fs::exists(file("22222222.closed")));

  // The one who sat on without typing leaves: the table was seen then.
  staying->leave();
  ASSERT_TRUE(eventually([&] {
    return body_of(http_get(address, "/metrics")).find("\ntickertape_players 0\n") !=
           std::string::npos;
  }));

  // Thirty days after it closed, it is removed; nothing else is.
  clock->move_on(Days(1));
  EXPECT_TRUE(eventually([&] { return !fs::exists(file("22222222.closed")); }));
  EXPECT_GE(tables_held(), 0);
  EXPECT_TRUE(fs::exists(file("44444444.closed")));
  for (const auto& [name, text] : not_histories) {
    EXPECT_EQ(read_file(file(name)), text) << name;
  }
  EXPECT_EQ(closes("33333333"), 0);
}

TEST_F(TableAgeing, ATableResumedAgesFromItsLastKey) {
  {
    const auto server = start();
    auto first = sit("22222222", 2);
    type(*first, 1, 1, "22222222");
    first->leave();
    auto second = sit("33333333", 2);
    type(*second, 1, 1, "33333333");
    second->leave();
  }
  // The second table's last key was typed five days on; a closed history
  // of 31 days and one of a day are in the folder too.
  fs::last_write_time(file("33333333.keys"),
                      std::chrono::file_clock::from_sys(clock->now() + Days(5)));
  write_aged("66666666.closed", a_history, Days(31) - Days(7) - 1h);
  write_aged("77777777.closed", a_history, -Days(6));

  // Started again a week and an hour on, the first is closed at once and
  // the second plays on; the old closed history is removed.
  clock->move_on(Days(7) + 1h);
  const auto server = start();
  EXPECT_EQ(server->tables_resumed(), 2u);
  ASSERT_TRUE(closed("22222222"));
  EXPECT_EQ(closes("33333333"), 0);
  EXPECT_EQ(tables_held(), 1);
  EXPECT_TRUE(fs::exists(file("22222222.closed")));
  EXPECT_FALSE(fs::exists(file("66666666.closed")));
  EXPECT_TRUE(fs::exists(file("77777777.closed")));
  EXPECT_EQ(split_lines(keys_of(address, "33333333")).size(), 1u);
}

// Only the tables in play count towards the server's tables: an ended
// table nobody is at is closed to make room, one in play is not.
TEST_F(TableAgeing, EndedTablesMakeRoomForNewOnes) {
  const auto server = start(1);
  auto alone = sit("22222222", 1);
  alone->send("key 1 a");
  alone->send("done");
  std::optional<std::string> said;
  for (int message = 0; message < 20 && said != "end"; ++message) said = alone->read();
  ASSERT_EQ(said, std::optional<std::string>("end"));
  alone->leave();
  ASSERT_TRUE(eventually(
      [&] { return told->count(net::ServerNotice::Kind::table_ended, "22222222") == 1; }));
  EXPECT_EQ(split_lines(keys_of(address, "22222222")).size(), 1u);
  ASSERT_TRUE(eventually([&] {
    return body_of(http_get(address, "/metrics")).find("\ntickertape_players 0\n") !=
           std::string::npos;
  }));

  // The server has all its tables, one ended: that one makes room.
  auto playing = sit("33333333", 2);
  EXPECT_EQ(told->count(net::ServerNotice::Kind::table_made_room, "22222222"), 1);
  EXPECT_EQ(tables_held(), 1);
  EXPECT_EQ(read_file(file("22222222.closed")).find("# tickertape-duel table 22222222"), 0u);
  // The one in play does not.
  EXPECT_THROW(RawPlayer(address, "", "", "/t/44444444/play?open=2"), std::exception);
  EXPECT_EQ(told->count(net::ServerNotice::Kind::table_made_room, "33333333"), 0);
  playing->leave();
}

}  // namespace
}  // namespace td::testing
