// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a program in a process group of its own in the foreground of the
// terminal, as a shell with job control does, and waits for it to end (not
// for it to stop): while it is stopped the terminal stays its, so a test can
// look at the terminal as the stopped program left it and continue it with
// kill -CONT. The program's group is not orphaned (this runner, its parent,
// is in another group of the session), so SIGTSTP stops it as it would
// under a shell. Ends with the program's status, or 128 + its signal.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: td_foreground_group PROGRAM [ARGUMENTS]\n");
    return 2;
  }
  ::signal(SIGTTOU, SIG_IGN);
  const pid_t child = ::fork();
  if (child < 0) return 1;
  if (child == 0) {
    ::setpgid(0, 0);
    ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
    ::signal(SIGTTOU, SIG_DFL);
    ::execvp(argv[1], argv + 1);
    std::perror(argv[1]);
    ::_exit(127);
  }
  ::setpgid(child, child);
  ::tcsetpgrp(STDIN_FILENO, child);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
