// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/game_child.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace td::tools {

// Forks the game with its standard error on a pipe, and reads that pipe on the caller's thread
// until a line is accepted. From then on a second thread drains the same stream until it ends.
// Stopping reaps the child first, then joins that thread, then closes the stream both have read.
void GameChild::start(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment, const Announced& announced,
                      LaterLine later) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) throw std::runtime_error("no pipe");
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(pipe_ends[1], 2);
    // Nothing of the tool's goes with it: a connection of the tool's held
    // open by the game would outlive the tool's closing it.
    ::close_range(3, ~0U, 0);
    for (const std::string& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    // Reached only if execv fails; _Exit skips the exit handlers and buffered output copied from
    // the tool.
    std::_Exit(127);
  }
  ::close(pipe_ends[1]);
  stderr_ = ::fdopen(pipe_ends[0], "r");
  char line[4096];
  while (std::fgets(line, sizeof line, stderr_) != nullptr) {
    if (!announced(line)) continue;
    // The thread reads on even with an empty `later`, since the pipe must still be drained.
    reader_ = std::thread([this, later = std::move(later)] {
      char passed[4096];
      while (std::fgets(passed, sizeof passed, stderr_) != nullptr) {
        if (later) later(passed);
      }
    });
    return;
  }
  // Standard error ended with no line accepted, so the child is reaped before the throw.
  stop();
  throw std::runtime_error("the game did not say where it listens (" + arguments.front() + ")");
}

void GameChild::stop(int signal, std::chrono::milliseconds patience) {
  if (pid_ > 0) {
    const auto until = std::chrono::steady_clock::now() + patience;
    bool ended = false;
    // The child is checked before the clock, so zero patience still checks once; 120 ms checks
    // near 0, 50, 100 and 150, then signals.
    while (!(ended = ::waitpid(pid_, nullptr, WNOHANG) == pid_) &&
           std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ended) {
      ::kill(pid_, signal);
      ::waitpid(pid_, nullptr, 0);
    }
    // Makes a repeated stop, such as the destructor's, skip a process already reaped.
    pid_ = -1;
  }
  if (reader_.joinable()) reader_.join();
  if (stderr_ != nullptr) std::fclose(stderr_);
  stderr_ = nullptr;
}

void GameChild::stop() { stop(SIGTERM); }

}  // namespace td::tools
