// SPDX-License-Identifier: GPL-3.0-or-later
// A table server reads what a request asks of a table from its target
// alone, strictly: one table has one path, which a proxy shares tables
// out by, and anything else is no table's.
#include "net/table_path.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace td::testing {
namespace {

using What = net::TableRequest::What;

struct TargetCase {
  const char* target;
  bool taken;
  What what = What::play;
  std::optional<int> opening = std::nullopt;
};

TEST(TablePath, OnlyAStrictTargetNamesATable) {
  constexpr int most_players = 16;
  const TargetCase cases[] = {
      {"/t/K7WQ3MZD/play", true, What::play},
      {"/t/K7WQ3MZD/watch", true, What::watch},
      {"/t/K7WQ3MZD/keys", true, What::keys},
      {"/t/K7WQ3MZD/play?open=2", true, What::play, 2},
      {"/t/K7WQ3MZD/play?open=16", true, What::play, 16},
      // The code as a player's side sends it, and no other spelling of it.
      {"/t/k7wq3mzd/play", false},
      {"/t/K7WQ-3MZD/play", false},
      {"/t/K7WQ3MZ/play", false},
      {"/t/K7WQ3MZDA/play", false},
      {"/t/K7WQ3MZ0/play", false},  // no 0 among the code's characters
      {"/t/K7WQ%20MZD/play", false},
      // Exactly one of the table's requests.
      {"/t/K7WQ3MZD", false},
      {"/t/K7WQ3MZD/", false},
      {"/t/K7WQ3MZD/play/", false},
      {"/t/K7WQ3MZD/play/more", false},
      {"/t/K7WQ3MZD/PLAY", false},
      {"/t//play", false},
      {"/t/../K7WQ3MZD/play", false},
      {"/T/K7WQ3MZD/play", false},
      {"/play", false},
      {"", false},
      // Opening: a play only, for one player up to the most at a table.
      {"/t/K7WQ3MZD/play?open=0", false},
      {"/t/K7WQ3MZD/play?open=17", false},
      {"/t/K7WQ3MZD/play?open=02", false},
      {"/t/K7WQ3MZD/play?open=99999999999999999999", false},
      {"/t/K7WQ3MZD/play?open=", false},
      {"/t/K7WQ3MZD/play?open=-1", false},
      {"/t/K7WQ3MZD/play?open=2&x=1", false},
      {"/t/K7WQ3MZD/play?", false},
      {"/t/K7WQ3MZD/play?x=1", false},
      {"/t/K7WQ3MZD/watch?open=2", false},
      {"/t/K7WQ3MZD/keys?open=2", false},
  };
  for (const TargetCase& c : cases) {
    const auto request = net::table_request(c.target, most_players);
    ASSERT_EQ(request.has_value(), c.taken) << c.target;
    if (!request) continue;
    EXPECT_EQ(request->code, "K7WQ3MZD") << c.target;
    EXPECT_EQ(request->what, c.what) << c.target;
    EXPECT_EQ(request->opening, c.opening) << c.target;
  }
}

// What the player's side sends is what the server takes, in any spelling
// of the code the player typed.
TEST(TablePath, ThePlayersPathIsTheServersOne) {
  for (const char* typed : {"K7WQ-3MZD", "k7wq-3mzd", "K7WQ3MZD"}) {
    for (const What what : {What::play, What::watch, What::keys}) {
      const std::string path = net::table_request_path(typed, what);
      const auto request = net::table_request(path, 16);
      ASSERT_TRUE(request) << path;
      EXPECT_EQ(request->code, "K7WQ3MZD") << path;
      EXPECT_EQ(request->what, what) << path;
    }
  }
}

// A table's link is read loosely, for the page to say what is wrong with
// a code; only its characters are held to, so that the code goes into the
// page's address as it came.
TEST(TablePath, ALinkNamesItsCodeAsWritten) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"/t/K7WQ3MZD", "K7WQ3MZD"},
      {"/t/k7wq-3mzd", "k7wq-3mzd"},
      {"/t/0", "0"},
      {"/t/ABCDEFGHJKMNPQRS", "ABCDEFGHJKMNPQRS"},
      {"/t/ABCDEFGHJKMNPQRST", std::nullopt},
      {"/t/", std::nullopt},
      {"/t/K7WQ3MZD/", std::nullopt},
      {"/t/K7WQ3MZD/play", std::nullopt},
      {"/t/K7WQ%20MZD", std::nullopt},
      {"/t/K7WQ\"3MZD", std::nullopt},
      {"/t/K7WQ?3MZD", std::nullopt},
      {"/t/..", std::nullopt},
      {"/T/K7WQ3MZD", std::nullopt},
      {"/K7WQ3MZD", std::nullopt},
  };
  for (const auto& [path, code] : cases) EXPECT_EQ(net::table_link(path), code) << path;
}

}  // namespace
}  // namespace td::testing
