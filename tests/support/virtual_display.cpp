// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/virtual_display.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "support/wait_until.hpp"

namespace td::testing {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Starts child processes and runs a private X server with them. The VirtualDisplay constructor
// spawns Xvfb, reads the display number it picked from a pipe and, if asked, starts the window
// manager on that display; the other methods run shell commands against the name found this way.
// Without a name there is no display to ask, so a test should look at name() first. The destructor
// stops and reaps both processes.
pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
            const std::filesystem::path& output, int keep_fd) {
  const pid_t pid = fork();
  // The parent leaves here with the child's id, or with -1 when the fork failed; the rest runs in
  // the child alone.
  if (pid != 0) return pid;
  // putenv keeps the pointer and does not copy the text. The strings last long enough, as the
  // child has its own copy of them until the exec.
  for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
  const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int null_in = open("/dev/null", O_RDONLY);
  dup2(null_in, STDIN_FILENO);
  dup2(out, STDOUT_FILENO);
  dup2(out, STDERR_FILENO);
  // Clearing close-on-exec here, after the fork, lets the descriptor through to this one program
  // while the parent's copy keeps its flag.
  if (keep_fd >= 0) fcntl(keep_fd, F_SETFD, 0);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  // Reached only when the program could not be started. _exit leaves out the exit handlers and
  // buffered output copied from the test program; 127 is the shell's status for a command not
  // found.
  _exit(127);
}

VirtualDisplay::VirtualDisplay(const TempDir& dir, const std::string& size, bool window_manager) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  pid_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", size + "x24",
                "-nolisten", "tcp", "-noreset"},
               {}, dir.path() / "xvfb.log", fds[1]);
  // With the test's own write end closed, an Xvfb that dies closes the last one, and the loop
  // below sees the end of the pipe at once instead of waiting out the 20 seconds.
  close(fds[1]);
  std::string number;
  pollfd ready{fds[0], POLLIN, 0};
  const auto deadline = Clock::now() + 20s;
  // Each poll waits at most 100 ms, so the deadline is looked at even when nothing arrives.
  while (Clock::now() < deadline && poll(&ready, 1, 100) >= 0) {
    char c = 0;
    if ((ready.revents & (POLLIN | POLLHUP)) == 0) continue;
    // The number ends with a newline: 9, 9 and a newline give the name :99.
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (!number.empty()) name_ = ":" + number;
  if (window_manager && !name_.empty()) start_window_manager(dir);
}

VirtualDisplay::~VirtualDisplay() {
  // The window manager goes first, while its display is still there. The test for a positive id
  // matters, since kill with -1 would signal every process the user may signal.
  if (window_manager_pid_ > 0) {
    kill(window_manager_pid_, SIGTERM);
    waitpid(window_manager_pid_, nullptr, 0);
  }
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

std::string VirtualDisplay::run(const std::string& command) const {
  const std::string line = "DISPLAY=" + name_ + " timeout 20 " + command + " 2>/dev/null";
  std::string out;
  if (FILE* pipe = popen(line.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

std::string VirtualDisplay::find_window(const std::string& search) const {
  // xdotool's --sync gives up early when a window it looks at vanishes as
  // the program maps its own, so the search is asked again until a mapped
  // window shows or the time is up.
  std::string window;
  wait_until(
      [&] {
        window = run("xdotool search --onlyvisible " + search);
        return !window.empty();
      },
      60s, 100ms);
  // xdotool prints one window id a line when several match.
  if (window.find('\n') != std::string::npos) window = window.substr(0, window.find('\n'));
  return window;
}

std::pair<int, int> VirtualDisplay::window_size(const std::string& window) const {
  std::pair<int, int> size{0, 0};
  std::istringstream lines(run("xdotool getwindowgeometry --shell " + window));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("WIDTH=", 0) == 0) size.first = std::stoi(line.substr(6));
    if (line.rfind("HEIGHT=", 0) == 0) size.second = std::stoi(line.substr(7));
  }
  return size;
}

void VirtualDisplay::start_window_manager(const TempDir& dir) {
  const std::string home = (dir.path() / "home").string();
  std::filesystem::create_directories(home);
  window_manager_pid_ =
      spawn({"openbox"},
            {"DISPLAY=" + name_, "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
             "XDG_CACHE_HOME=" + home + "/cache"},
            dir.path() / "openbox.log");
  // Openbox counts as ready once the root window has this property, which xprop then prints with
  // the words "window id". If that takes over 20 seconds, has_window_manager() stays false.
  window_manager_ready_ = wait_until(
      [&] {
        return run("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos;
      },
      20s, 50ms);
}

}  // namespace td::testing
