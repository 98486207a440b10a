// SPDX-License-Identifier: GPL-3.0-or-later
// Running the real tickertape-duel binary on a key script, for tests that
// check what a user sees: exit status, trace, text grids and stderr.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace td::testing {

struct GameRun {
  int status = -1;
  std::string stdout_text;
  std::string stderr_text;
  std::vector<std::string> trace;     // the --trace lines
  std::filesystem::path screens_dir;  // where --screens wrote

  // The text grid written at the n-th key wait, as 25 lines.
  std::vector<std::string> screen_text(int n) const;
  bool has_screen(int n) const;
};

// A file's whole contents, or nothing when it cannot be read.
std::string read_file(const std::filesystem::path& path);
// A text's lines, without their line ends.
std::vector<std::string> split_lines(const std::string& text);

// The text as one word of a shell command line, whatever it holds.
std::string shell_quote(const std::string& text);
// Whether the shell finds the program.
bool installed(const char* program);
// The first of the programs that the shell does not find, or "" when it
// finds them all.
std::string first_missing(std::initializer_list<const char*> programs);
// An X display number that no server answers.
int dead_display();

struct ShellRun {
  int status = -1;     // the exit status, or -1 when it did not exit
  std::string output;  // standard output and error together
};
// Runs a shell command line with its standard output and error into the
// file output.
ShellRun run_shell(const std::string& command, const std::filesystem::path& output);

// A fresh temporary directory for one test, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path write(const std::string& name, const std::string& contents) const;

 private:
  std::filesystem::path path_;
};

// Runs the binary with the key script (through --headless --keys, --trace
// and --screens) plus extra arguments.
GameRun run_headless(const TempDir& dir, const std::string& key_script,
                     const std::vector<std::string>& extra_arguments = {});
// Runs the binary with exactly these arguments (no key script added);
// through the shell script wrapper when one is given, which gets the game's
// command line as its arguments ("$@").
GameRun run_binary(const TempDir& dir, const std::vector<std::string>& arguments,
                   const std::filesystem::path& wrapper = {});

// The contents of every file that --screens wrote into dir, by file name.
std::map<std::string, std::string> screen_files(const std::filesystem::path& dir);

// The run files of a save folder, oldest first: not the summaries and
// other hidden files kept beside them.
std::vector<std::filesystem::path> saved_runs(const std::filesystem::path& folder);

// The poll counts of a recording's key events (--record), in order.
std::vector<std::uint64_t> recorded_poll_counts(const std::filesystem::path& recording);

// How long a test left a key wait idle, as its clock can tell: at least
// from seeing the wait's screen to starting to send the next key, at most
// from starting to send the key before the wait to having sent the next.
struct IdleTime {
  std::chrono::milliseconds least;
  std::chrono::milliseconds most;
};

// The idle time of a wait from the test's clock: as the key before it was
// sent, as the wait was seen, as the next key was sent and once it was.
inline IdleTime idle_between(std::chrono::steady_clock::time_point first_key,
                             std::chrono::steady_clock::time_point wait_seen,
                             std::chrono::steady_clock::time_point second_key,
                             std::chrono::steady_clock::time_point second_key_sent) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  return {duration_cast<milliseconds>(second_key - wait_seen),
          duration_cast<milliseconds>(second_key_sent - first_key)};
}

// Expects the recorded count of a wait that a test left idle within these
// bounds, give or take a tenth and the while the game takes to read a key
// once it is sent.
void expect_polls_for_idle_time(std::uint64_t polls, IdleTime idle);

// Plays a recording of a frontend's game (--record) headless, and expects
// it to give the same trace and the same screens as the frontend wrote
// (--trace, --screens).
void expect_replays_to_the_same_game(const std::filesystem::path& recording,
                                     const std::filesystem::path& trace,
                                     const std::filesystem::path& screens_dir);

}  // namespace td::testing
