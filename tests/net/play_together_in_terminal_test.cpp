// SPDX-License-Identifier: GPL-3.0-or-later
// A player in a real terminal (a tmux pane) joins a headless host beside a
// headless player: the terminal's keys reach the host, and every machine
// shows the game of the merged history.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "net/net_support.hpp"
#include "support/wait_until.hpp"

namespace td::testing {
namespace {

// A tmux server of its own, with the game in its one pane (80 x 25 unless
// told).
class Pane {
 public:
  // The server is asked again when it does not start, as a busy machine
  // can make it give up.
  Pane(const TempDir& dir, const std::string& command, int rows = 25)
      : socket_("td-net-test-" + std::to_string(::getpid())), screen_(dir.path() / "pane.txt") {
    const std::string session =
        "new-session -d -x 80 -y " + std::to_string(rows) + " " +
        shell_quote("cd " + shell_quote(dir.path().string()) + " && " + command + "; sleep 600");
    for (int attempt = 0; attempt < 3 && !started_; ++attempt) {
      started_ = tmux(session) == 0;
      if (!started_) tmux("kill-server");
    }
  }
  ~Pane() { tmux("kill-server"); }
  Pane(const Pane&) = delete;
  Pane& operator=(const Pane&) = delete;
  bool started() const { return started_; }
  void send(const std::string& keys) const { tmux("send-keys -t 0 " + keys); }
  // The pane's rows once one of them holds the text, or after ten seconds.
  std::vector<std::string> rows_once_shown(const std::string& text) const {
    std::vector<std::string> rows;
    wait_until(
        [&] {
          std::system(("tmux -L " + socket_ + " -f /dev/null capture-pane -p -t 0 >" +
                       shell_quote(screen_.string()) + " 2>/dev/null")
                          .c_str());
          rows = file_lines(screen_);
          return std::any_of(rows.begin(), rows.end(), [&](const std::string& row) {
            return row.find(text) != std::string::npos;
          });
        },
        std::chrono::seconds(10), std::chrono::milliseconds(50));
    return rows;
  }

 private:
  int tmux(const std::string& arguments) const {
    return std::system(
        ("tmux -L " + socket_ + " -f /dev/null " + arguments + " >/dev/null 2>&1").c_str());
  }
  std::string socket_;
  std::filesystem::path screen_;
  bool started_ = false;
};

// The row of the rows that holds the text; -1 when none does.
int row_with(const std::vector<std::string>& rows, const std::string& text) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].find(text) != std::string::npos) return static_cast<int>(i);
  }
  return -1;
}

TEST(PlayTogetherInTerminal, ATerminalPlayerAndAHeadlessOneShareTheHostsGame) {
  if (std::system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tmux";
  TempDir dir;
  TestHost host(dir, "5:x 5:y 3:2", 3);
  Watcher watcher(host);
  ASSERT_TRUE(host.wait_for_line("player 1 joined")) << host.stderr_text();
  const PlayerFiles term{dir.path() / "term.record", dir.path() / "term.trace",
                         dir.path() / "term.screens"};
  const Pane pane(dir, shell_quote(TD_GAME_BINARY) + " --frontend term --no-save --join " +
                           host.address + " --code " + host.code + " --record term.record" +
                           " --trace term.trace --screens term.screens 2>term.stderr;" +
                           " echo $? >term.status");
  ASSERT_TRUE(pane.started());
  ASSERT_TRUE(host.wait_for_line("player 2 joined"))
      << read_file(dir.path() / "term.stderr") << host.stderr_text();
  PlayerFiles ann_files;
  const auto ann = start_player(dir, "ann", host, "\"Ann\" Enter", ann_files);
  watcher.wait_for_keys(7);
  pane.send("B o Enter");
  watcher.wait_for_keys(10);
  pane.send("n");
  watcher.wait_for_keys(11);
  pane.send("C-x");  // leaves the terminal alone
  ASSERT_TRUE(host.wait_for_line("player 2 left: 4 keys taken"));
  EXPECT_EQ(watcher.wait_for_end(), "end");
  EXPECT_EQ(host.wait(), 0) << host.stderr_text();
  EXPECT_EQ(ann->wait(), 0) << ann->stderr_text();

  expect_replays_to_the_same_game(host.record, host.trace, host.screens);
  EXPECT_EQ(read_file(ann_files.record), read_file(host.record));
  EXPECT_EQ(file_lines(ann_files.trace), file_lines(host.trace));
  // The terminal showed every screen of the game, and left by its own Ctrl-X.
  EXPECT_EQ(read_file(term.record), read_file(host.record) + "0:Ctrl-X\n");
  EXPECT_EQ(screen_files(term.screens), screen_files(host.screens));
  auto shown = file_lines(term.trace);
  auto whole = file_lines(host.trace);
  ASSERT_GE(shown.size(), 2u);
  ASSERT_GE(whole.size(), 2u);
  EXPECT_EQ((std::vector<std::string>{shown.end() - 2, shown.end()}),
            (std::vector<std::string>{"mode 03", "exit 3"}));
  shown.resize(shown.size() - 2);
  whole.resize(whole.size() - 2);  // end, exit 0
  EXPECT_EQ(shown, whole);
}

TEST(PlayTogetherInTerminal, ATerminalHostShowsTheCodeAndWhoCameBelowTheGame) {
  if (std::system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tmux";
  TempDir dir;
  // 30 rows: the game's 25 in the middle from the third, the row below free.
  const Pane pane(dir,
                  shell_quote(TD_GAME_BINARY) +
                      " --frontend term --no-save --host 127.0.0.1:0 2>host.stderr;"
                      " echo $? >host.status",
                  30);
  // Said on standard error before the game starts.
  std::string said;
  wait_until(
      [&] {
        said = std::filesystem::exists(dir.path() / "host.stderr")
                   ? read_file(dir.path() / "host.stderr")
                   : "";
        return said.find("; players join with") != std::string::npos;
      },
      std::chrono::seconds(10));
  const auto at = said.find("hosting at ");
  const auto comma = said.find(", join code ");
  ASSERT_TRUE(at != std::string::npos && comma != std::string::npos) << said;
  const std::string address = said.substr(at + 11, comma - at - 11);
  const std::string code = said.substr(comma + 12, said.find(';', comma) - comma - 12);

  const std::string status = "Join code " + code + " at " + address + "; 0 players here";
  auto rows = pane.rows_once_shown(status);
  EXPECT_EQ(row_with(rows, status), 27) << said;
  {
    RawPlayer player(address);
    ASSERT_EQ(player.hello(code).rfind("welcome", 0), 0u);
    // The line is cut at the game's width: the peer's port may not fit.
    const std::string joined = "; 1 player here; player 1 joined from";
    rows = pane.rows_once_shown(joined);
    EXPECT_EQ(row_with(rows, joined), 27);
    player.leave();
  }
  const std::string left = "; 0 players here; player 1 left";
  rows = pane.rows_once_shown(left);
  EXPECT_EQ(row_with(rows, left), 27);
  {
    // A player whose connection is lost is away, its seat kept.
    RawPlayer player(address);
    ASSERT_EQ(player.hello(code).rfind("welcome", 0), 0u);
    player.cut();
  }
  const std::string away = "; 0 players here, 1 away; player 2 is aw";  // cut at the width
  rows = pane.rows_once_shown(away);
  EXPECT_EQ(row_with(rows, away), 27);
  pane.send("C-x");
  wait_until([&] { return std::filesystem::exists(dir.path() / "host.status"); },
             std::chrono::seconds(10));
  EXPECT_EQ(read_file(dir.path() / "host.status"), "3\n");
}

}  // namespace
}  // namespace td::testing
