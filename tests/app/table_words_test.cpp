// SPDX-License-Identifier: GPL-3.0-or-later
// What a table's player and a table server's operator are told, in words:
// a table whose server is down is unavailable and being tried again, and
// a table closed says why.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/server_words.hpp"
#include "app/together_words.hpp"

namespace td::testing {
namespace {

using namespace std::chrono_literals;

// Builds notices and a join state by hand, turns them into sentences and compares each with its
// full expected text. notice_of fills in the kind, the reason and a fixed seat time; the test
// passes the result to the wording functions while filling an array of Said rows, and a loop at
// the end does the comparing.
net::NetNotice notice_of(net::NetNotice::Kind kind, const std::string& reason) {
  net::NetNotice notice;
  notice.kind = kind;
  notice.reason = reason;
  // The host_lost rows show this as "for up to 10 minutes"; the unavailable and back rows don't
  // mention it.
  notice.seat_time = 10min;
  return notice;
}

// line holds the finished sentence, made when the row is built; what only labels the row in a
// failure message.
struct Said {
  std::string what;
  std::string line;
  std::string expected;
};

TEST(TableWords, EachLineSaysWhatHappenedToTheTable) {
  using Kind = net::NetNotice::Kind;
  using ServerKind = net::ServerNotice::Kind;
  // One state feeds both the status line and the title. In the status line, next_try of 4s becomes
  // "in 4 s", tries becomes "try 3" and seat_time becomes "10 minutes"; the title uses none of
  // these numbers.
  net::JoinState away;
  away.away = true;
  away.host_gone = true;
  away.tries = 3;
  away.next_try = 4s;
  away.seat_time = 10min;
  // Rows that pass this code to notice_line expect the table to be named; those that leave it out
  // expect wording without a table.
  const std::string table = "K7WQ-3MZD";
  const Said said[] = {
      {"lost, at a table", notice_line(notice_of(Kind::host_lost, "End of file"), table),
       "table K7WQ-3MZD is unavailable: lost the connection to its server (End of file); trying "
       "again for up to 10 minutes"},
      {"lost, at a host", notice_line(notice_of(Kind::host_lost, "End of file")),
       "lost the connection to the host (End of file); reconnecting for up to 10 minutes"},
      {"no server behind the proxy",
       notice_line(notice_of(Kind::host_unavailable, "502 Bad Gateway"), table),
       "table K7WQ-3MZD is still unavailable: the proxy in front has no server for it now (502 "
       "Bad Gateway); trying again"},
      {"back", notice_line(notice_of(Kind::host_back, ""), table),
       "back in the game at table K7WQ-3MZD"},
      {"back, at a host", notice_line(notice_of(Kind::host_back, "")), "back in the game"},
      {"the line below the game", joined_status(away, table),
       "Table K7WQ-3MZD is unavailable; trying again in 4 s (try 3; the seat is kept for 10 "
       "minutes)"},
      {"the title", joined_title("localhost:443", away, table),
       "Tickertape Duel: table K7WQ-3MZD at localhost:443 is unavailable, trying again"},
      {"joining",
       failure_line(
           {net::NetFailure::Kind::unavailable, "wss://game.example", "503 Service Unavailable"}),
       "wss://game.example: unavailable, the proxy there has no server for it now (503 Service "
       "Unavailable); try again later"},
      {"closed idle", server_notice_line({ServerKind::table_closed, table, "", "", ""}),
       "table K7WQ-3MZD closed: nobody has been at it for the idle time"},
      {"closed for room", server_notice_line({ServerKind::table_made_room, table, "", "", ""}),
       "table K7WQ-3MZD closed: its game had ended, and a new table needed its room"},
  };
  // EXPECT_EQ carries on after a mismatch, so one run reports every wrong sentence.
  for (const Said& one : said) EXPECT_EQ(one.line, one.expected) << one.what;
}

}  // namespace
}  // namespace td::testing
