// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/table_players.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "net/join_code.hpp"
#include "support/run_game.hpp"

namespace td::testing {

// Runs the game binary as separate processes, one serving tables and the others playing headless,
// and checks that what they leave behind is one and the same game. The server's address, read from
// its standard error, goes to each player through sit; an opener's standard error then gives the
// code that the others join with. Once the players' processes have been waited for,
// expect_one_game compares their files with each other, with the key script fetched over HTTP and
// with a replay.
TestServer::TestServer(const TempDir& dir, const std::string& name,
                       const std::filesystem::path& state, const std::string& listen,
                       const std::vector<std::string>& more) {
  std::vector<std::string> arguments = {"--serve", listen, "--state", state.string()};
  arguments.insert(arguments.end(), more.begin(), more.end());
  process_ = std::make_unique<GameProcess>(dir.path(), name, arguments, true);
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

std::string port_of(const std::string& address) { return address.substr(address.rfind(':') + 1); }

// One GET, the connection closed after: the whole answer.
std::string http_get(const std::string& address, const std::string& path, const std::string& from) {
  RawConnection connection(address, from);
  connection.write("GET " + path + " HTTP/1.1\r\nHost: " + address +
                   "\r\nConnection: close\r\n\r\n");
  return connection.read_to_end();
}

// Cuts at the first blank line, which ends the headers. An answer without one gives an empty text,
// just as an empty body does, and the status is lost, so a caller that cares checks it first.
std::string body_of(const std::string& answer) {
  const auto end = answer.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

SeatedPlayer sit(const TempDir& dir, const std::string& name, const std::string& server,
                 const std::string& table, const std::string& keys,
                 const std::vector<std::string>& more) {
  SeatedPlayer player;
  // Each path is made from the name, as is the key script's, so players sharing a folder need
  // names of their own.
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
  // Only an opener gets the last flag as true, as the server does: these are the processes whose
  // standard error is read line by line here.
  player.process = std::make_unique<GameProcess>(dir.path(), name, arguments, table == "new");
  return player;
}

// Reads the opener's standard error to its "table CODE", CODE as it is
// shown ("K7WQ-3MZD").
std::string table_code(GameProcess& opener) {
  const std::string shown = "tickertape-duel: table ";
  constexpr std::size_t code_shown_length = 9;
  while (const auto line = opener.next_stderr_line()) {
    const auto at = line->find(shown);
    // The code must be the last thing on the line, so one that goes on after it, such as "table
    // K7WQ-3MZD ended", is passed over.
    if (at == std::string::npos || line->size() != at + shown.size() + code_shown_length) continue;
    const std::string code = line->substr(at + shown.size());
    // Nine characters that are no code, or a code spelt otherwise than it is shown, don't match,
    // and reading goes on.
    if (net::chosen_join_code(code) == code) return code;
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
  // Without this, players who all recorded nothing would pass as equal.
  EXPECT_FALSE(read_file(first.record).empty()) << table;
  for (const SeatedPlayer* player : players) {
    EXPECT_EQ(read_file(player->files.record), read_file(first.record)) << table << ": keys";
    EXPECT_EQ(file_lines(player->files.trace), file_lines(first.trace)) << table << ": trace";
    EXPECT_EQ(screen_files(player->files.screens), screen_files(first.screens))
        << table << ": screens";
  }
  // The table's key script, downloaded, replays alone to the same game.
  const std::string answer = http_get(server, "/t/" + net::normalise_join_code(code) + "/keys");
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
  EXPECT_EQ(body_of(answer), read_file(first.record)) << table << ": the server's key script";
  const auto downloaded = first.record.parent_path() / (net::normalise_join_code(code) + ".keys");
  // The unnamed stream is closed at the end of this statement, so the script is wholly written
  // before the replay reads it.
  std::ofstream(downloaded) << body_of(answer);
  expect_replays_to_the_same_game(downloaded, first.trace, first.screens);
}

// The code may come as shown or plain: "K7WQ-3MZD" is asked for as /t/K7WQ3MZD/keys, since the
// server takes no hyphen in the path.
std::string keys_of(const std::string& address, const std::string& code) {
  return body_of(http_get(address, "/t/" + net::normalise_join_code(code) + "/keys"));
}

}  // namespace td::testing
