// SPDX-License-Identifier: GPL-3.0-or-later
// A player in a real terminal (a tmux pane) joins a headless host beside a
// headless player: the terminal's keys reach the host, and every machine
// shows the game of the merged history.
#include <gtest/gtest.h>

#include <cstdlib>

#include "net/net_support.hpp"

namespace td::testing {
namespace {

// A tmux server of its own, with the game in its one 80 x 25 pane.
class Pane {
 public:
  // The server is asked again when it does not start, as a busy machine
  // can make it give up.
  Pane(const TempDir& dir, const std::string& command)
      : socket_("td-net-test-" + std::to_string(::getpid())) {
    const std::string session =
        "new-session -d -x 80 -y 25 " +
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

 private:
  int tmux(const std::string& arguments) const {
    return std::system(
        ("tmux -L " + socket_ + " -f /dev/null " + arguments + " >/dev/null 2>&1").c_str());
  }
  std::string socket_;
  bool started_ = false;
};

TEST(PlayTogetherInTerminal, ATerminalPlayerAndAHeadlessOneShareTheHostsGame) {
  if (std::system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tmux";
  TempDir dir;
  TestHost host(dir, "5:x 5:y 3:2", 3);
  Watcher watcher(host);
  ASSERT_TRUE(host.wait_for_line("player 1 joined"));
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

}  // namespace
}  // namespace td::testing
