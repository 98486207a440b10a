// SPDX-License-Identifier: GPL-3.0-or-later
// --host and --join: starting the network side before the frontend opens,
// and what the program says about it.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "app/together_words.hpp"
#include "net/game_host.hpp"
#include "net/joined_game.hpp"
#include "net/shared_keyboard.hpp"
#include "saves/saved_games.hpp"

namespace td {

// Lines about the other machines (a player joined, a key dropped): shown on
// standard error as they come, unless the game may be playing in the
// terminal that standard error writes to; then kept for the end.
class NoticeBoard {
 public:
  explicit NoticeBoard(const Options& options);
  void post(const std::string& line);
  // The lines kept back, once the terminal is the shell's again.
  std::vector<std::string> kept();
  // The last line posted.
  std::string last();

 private:
  bool live_;
  std::mutex mutex_;
  std::vector<std::string> kept_;
  std::string last_;
};

// The browser build a host serves: --site's, or else the one installed with
// the program (in its data folder, found from where the program is), or
// else the build tree's.
std::filesystem::path served_site(const std::optional<std::string>& chosen,
                                  const std::filesystem::path& program);

// Listens for players as --host says and shows where and with which code
// they join: --code's, or else the code a continued game was hosted with
// (whose players then come back to their seats), or else a new one; throws
// UsageError when it cannot listen.
std::unique_ptr<net::GameHost> start_hosting(const Options& options, NoticeBoard& notices,
                                             const FoundGame* continued = nullptr);

// Joins the game that --join and --code name and receives the game so far;
// throws UsageError when it cannot.
std::unique_ptr<net::JoinedGame> join_game(const Options& options, NoticeBoard& notices);

// What a joined player is told when the game has ended on this machine,
// and the program's exit status when the ending makes it one (the
// connection broke).
struct JoinedEnding {
  std::vector<std::string> notes;
  std::optional<int> status;
};
JoinedEnding joined_ending(const net::JoinedGame& joined, const net::JoinedKeys& keys, bool left);

}  // namespace td
