// SPDX-License-Identifier: GPL-3.0-or-later
// Games played through a table server on this machine in tests: the real
// binary serving, headless players that open tables and sit at them, each
// its own process, and what checks that a table was one game.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/net_support.hpp"
#include "support/wait_until.hpp"

namespace td::testing {

// A table server: its standard error read as it comes, its address from
// the line it shows first.
class TestServer {
 public:
  TestServer(const TempDir& dir, const std::string& name, const std::filesystem::path& state,
             const std::string& listen = "127.0.0.1:0", const std::vector<std::string>& more = {});
  std::string address;
  GameProcess& process() { return *process_; }

 private:
  std::unique_ptr<GameProcess> process_;
};

std::string port_of(const std::string& address);

// One GET, the connection closed after, from the loopback address from
// when given: the whole answer.
std::string http_get(const std::string& address, const std::string& path,
                     const std::string& from = {});
std::string body_of(const std::string& answer);
// The key script a server serves for the table (its body, whatever the
// status).
std::string keys_of(const std::string& address, const std::string& code);

// Whether the condition came true within a generous while.
template <typename Condition>
bool eventually(Condition&& condition) {
  return wait_until(std::forward<Condition>(condition), std::chrono::seconds(60),
                    std::chrono::milliseconds(50));
}

// A headless player at a table: its record, trace and screens.
struct SeatedPlayer {
  PlayerFiles files;
  std::unique_ptr<GameProcess> process;
};

// A headless player that joins the server at the table ("new" opens one)
// and types the keys.
SeatedPlayer sit(const TempDir& dir, const std::string& name, const std::string& server,
                 const std::string& table, const std::string& keys,
                 const std::vector<std::string>& more = {});

// Reads the opener's standard error to its "table CODE", CODE as it is
// shown ("K7WQ-3MZD").
std::string table_code(GameProcess& opener);

// Every player at a table wrote the same keys, trace and screens; the key
// script the server serves for the table is those keys, and replays
// alone, downloaded, to the same game.
void expect_one_game(const std::vector<const SeatedPlayer*>& players, const std::string& server,
                     const std::string& code, const std::string& table);

}  // namespace td::testing
