// SPDX-License-Identifier: GPL-3.0-or-later
// A terminal game ended from outside: killed with SIGTERM, or its terminal
// hung up (SIGHUP, as when an SSH connection drops). The game runs in a
// pseudo-terminal of the test's own; its trace must hold every line up to
// the key wait it was ended at.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "support/run_game.hpp"
#include "support/wait_until.hpp"

namespace td::testing {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// The game on the terminal frontend in an 80 x 25 pseudo-terminal.
class PtyGame {
 public:
  PtyGame(const TempDir& dir, const std::vector<std::string>& arguments) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    const std::string err = (dir.path() / "stderr.txt").string();
    std::vector<std::string> argv = {TD_GAME_BINARY, "--frontend", "term", "--no-save"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(fd, STDERR_FILENO);
      ::execv(pointers[0], pointers.data());
      ::_exit(127);
    }
    ::fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~PtyGame() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    hang_up();
  }
  PtyGame(const PtyGame&) = delete;
  PtyGame& operator=(const PtyGame&) = delete;

  bool started() const { return pid_ > 0 && master_ >= 0; }
  void type(const std::string& keys) const {
    EXPECT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  void hang_up() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  pid_t pid() const { return pid_; }

  // Reads what the game draws (so that it never blocks on a full terminal)
  // until the file holds the line, or the game has ended.
  bool wait_for_line(const std::filesystem::path& file, const std::string& line) {
    bool written = false;
    wait_until(
        [&] {
          drain();
          const std::vector<std::string> lines = split_lines(read_file(file));
          written = std::find(lines.begin(), lines.end(), line) != lines.end();
          return written || ended();
        },
        20s, 10ms);
    return written;
  }
  // The raw wait status once the game has ended.
  std::optional<int> wait_for_end() {
    if (!wait_until(
            [&] {
              drain();
              return ended();
            },
            20s, 10ms)) {
      return std::nullopt;
    }
    return status_;
  }

 private:
  void drain() const {
    char bytes[4096];
    while (master_ >= 0 && ::read(master_, bytes, sizeof bytes) > 0) {
    }
  }
  bool ended() {
    int status = 0;
    if (!status_ && ::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    return status_.has_value();
  }

  int master_ = -1;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

struct Ending {
  const char* name;
  int signal_number;
  bool by_hanging_up;  // the terminal closes, and the system sends the signal
};

class TermEndedFromOutside : public ::testing::TestWithParam<Ending> {};

TEST_P(TermEndedFromOutside, KeepsTheTraceUpToTheLastKeyWait) {
  // Two keys, then the game waits for the third: the headless runner's
  // trace of the same keys up to that wait.
  TempDir headless_dir;
  const GameRun headless = run_headless(headless_dir, "a b");
  ASSERT_EQ(headless.status, 0) << headless.stderr_text;
  ASSERT_GE(headless.trace.size(), 2u);
  const Lines expected(headless.trace.begin(), headless.trace.end() - 2);  // no "end", "exit 0"
  ASSERT_EQ(expected.back(), "wait 2");

  TempDir dir;
  const auto trace = dir.path() / "trace.txt";
  PtyGame game(dir, {"--trace", trace.string()});
  ASSERT_TRUE(game.started());
  ASSERT_TRUE(game.wait_for_line(trace, "wait 0")) << read_file(dir.path() / "stderr.txt");
  game.type("a");
  ASSERT_TRUE(game.wait_for_line(trace, "wait 1"));
  game.type("b");
  ASSERT_TRUE(game.wait_for_line(trace, "wait 2"));

  if (GetParam().by_hanging_up) {
    game.hang_up();
  } else {
    ASSERT_EQ(::kill(game.pid(), GetParam().signal_number), 0);
  }
  const std::optional<int> status = game.wait_for_end();
  ASSERT_TRUE(status) << "the game did not end";
  ASSERT_TRUE(WIFSIGNALED(*status)) << "exit status " << WEXITSTATUS(*status);
  EXPECT_EQ(WTERMSIG(*status), GetParam().signal_number);
  EXPECT_EQ(split_lines(read_file(trace)), expected);
}

INSTANTIATE_TEST_SUITE_P(Signals, TermEndedFromOutside,
                         ::testing::Values(Ending{"sigterm", SIGTERM, false},
                                           Ending{"sighup", SIGHUP, false},
                                           Ending{"hang_up", SIGHUP, true}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace td::testing
