// SPDX-License-Identifier: GPL-3.0-or-later
// A key script from a pipe is played as it comes: the binary reads its
// standard input (--keys -), and each line written is played, and seen in
// the trace, before the next is written. A line that turns out malformed
// ends the run there, with its one line and status 2, after the keys
// before it were played.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "support/run_game.hpp"
#include "support/wait_until.hpp"

namespace td::testing {
namespace {

using namespace std::chrono_literals;

// Time enough for the slowest machine to play a key.
constexpr auto deadline = 30s;

// The binary reading its keys from a pipe that the test writes into.
class PipedGame {
 public:
  explicit PipedGame(const TempDir& dir)
      : trace_(dir.path() / "trace.txt"), errors_(dir.path() / "stderr.txt") {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(ends[0], STDIN_FILENO);
      const int err = ::open(errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (err >= 0) ::dup2(err, STDERR_FILENO);
      const std::string trace = trace_.string();
      ::execl(TD_GAME_BINARY, TD_GAME_BINARY, "--headless", "--keys", "-", "--trace", trace.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(ends[0]);
    writer_ = ends[1];
  }
  ~PipedGame() {
    close_pipe();
    if (pid_ > 0 && status_ < 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  PipedGame(const PipedGame&) = delete;
  PipedGame& operator=(const PipedGame&) = delete;

  bool started() const { return pid_ > 0 && writer_ >= 0; }

  bool write_line(const std::string& line) {
    const std::string text = line + "\n";
    return ::write(writer_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  void close_pipe() {
    if (writer_ >= 0) ::close(writer_);
    writer_ = -1;
  }

  // The trace's key lines so far.
  std::vector<std::string> keys_traced() const {
    std::vector<std::string> keys;
    for (const std::string& line : split_lines(read_file(trace_))) {
      if (line.starts_with("key ")) keys.push_back(line);
    }
    return keys;
  }
  // Waits until the trace shows this many keys, or the deadline passes.
  bool wait_for_keys(std::size_t count) const {
    return wait_until([&] { return keys_traced().size() >= count; }, deadline);
  }
  // The exit status once the binary has ended, or -1 past the deadline.
  int wait_for_exit() {
    wait_until(
        [&] {
          int status = 0;
          if (status_ < 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
          }
          return status_ >= 0;
        },
        deadline);
    return status_;
  }
  std::string trace() const { return read_file(trace_); }
  std::string errors() const { return read_file(errors_); }

 private:
  std::filesystem::path trace_;
  std::filesystem::path errors_;
  pid_t pid_ = -1;
  int writer_ = -1;
  int status_ = -1;
};

// The opening keys of a game, a line each, with the keys each adds.
struct Line {
  const char* text;
  std::size_t keys;
};
const std::vector<Line> opening = {
    {"Enter", 1}, {"k", 1}, {"2", 1}, {"\"Ann\" Enter", 4}, {"40:\"Bo\" Enter", 3}};

std::string as_script(const std::vector<Line>& lines) {
  std::string script;
  for (const Line& line : lines) script += std::string(line.text) + "\n";
  return script;
}

TEST(PipedKeys, ArePlayedLineByLineAsTheyCome) {
  TempDir dir;
  PipedGame game(dir);
  ASSERT_TRUE(game.started());
  std::size_t keys = 0;
  for (const Line& line : opening) {
    ASSERT_TRUE(game.write_line(line.text));
    keys += line.keys;
    ASSERT_TRUE(game.wait_for_keys(keys))
        << "\"" << line.text << "\" was not played while the pipe stayed open:\n"
        << game.trace();
  }
  game.close_pipe();
  EXPECT_EQ(game.wait_for_exit(), 0) << game.errors();

  TempDir file_dir;
  const GameRun from_file = run_headless(file_dir, as_script(opening));
  ASSERT_EQ(from_file.status, 0) << from_file.stderr_text;
  EXPECT_EQ(game.trace(), read_file(file_dir.path() / "trace.txt"));
}

TEST(PipedKeys, AreRefusedWhereALineIsMalformedAfterThoseBeforeWerePlayed) {
  TempDir dir;
  PipedGame game(dir);
  ASSERT_TRUE(game.started());
  ASSERT_TRUE(game.write_line(opening[0].text));
  ASSERT_TRUE(game.wait_for_keys(opening[0].keys)) << game.trace();
  ASSERT_TRUE(game.write_line("nokey"));
  EXPECT_EQ(game.wait_for_exit(), 2);
  EXPECT_EQ(game.errors(),
            "tickertape-duel: standard input:2: \"nokey\": not a key: use one character, a "
            "\"string\", 0xHH or a key name\n");
  const std::vector<std::string> lines = split_lines(game.trace());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "exit 2");
  EXPECT_EQ(game.keys_traced().size(), opening[0].keys);
}

}  // namespace
}  // namespace td::testing
