// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/run_game.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/key_script.hpp"

namespace td::testing {

// Runs programs through the shell and reads back what they leave on disk. run_binary builds one
// quoted command line, sends both output streams to files in the test's TempDir and loads them
// into a GameRun; run_headless writes the key script there first and adds the paths for the trace
// and the screens. The replay check feeds a recording back to run_headless as a key script and
// compares the results with the live game's. A GameRun keeps only the path of its screens, so the
// TempDir must outlive any reading of them.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// Single quotes keep the shell from expanding anything between them. A quote within the text has
// to close the word, add an escaped quote and open it again, so it's becomes 'it'\''s'. An empty
// text becomes '', which still counts as one argument.
std::string shell_quote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The name goes into the command line unquoted, so it must be a plain program name.
bool installed(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string first_missing(std::initializer_list<const char*> programs) {
  for (const char* program : programs) {
    if (!installed(program)) return program;
  }
  return "";
}

int dead_display() {
  // Starting from the process id sets test processes that run side by side apart: id 1234 gives 90
  // + 34 = 124. From there it steps up past the numbers that have a socket file.
  int display = 90 + static_cast<int>(getpid() % 400);
  while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(display))) ++display;
  return display;
}

ShellRun run_shell(const std::string& command, const std::filesystem::path& output) {
  const int raw = std::system((command + " >" + shell_quote(output.string()) + " 2>&1").c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(output)};
}

TempDir::TempDir() {
  // The process id in the name keeps test programs apart, and the counter keeps the directories of
  // one program apart; it is atomic so that threads get different numbers too.
  static std::atomic<int> counter{0};
  path_ = std::filesystem::temp_directory_path() /
          ("td-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  // Process ids come round again, so a folder of this name may be left from an earlier run; it
  // goes first, or the test would start with old files.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // With an error_code a failed removal is not thrown; an exception leaving a destructor would end
  // the whole test program.
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(const std::string& name, const std::string& contents) const {
  const std::filesystem::path file = path_ / name;
  std::ofstream(file, std::ios::binary) << contents;
  return file;
}

std::vector<std::string> GameRun::screen_text(int n) const {
  char name[16];
  // Padded to five digits, so wait 7 is read from 00007.txt.
  std::snprintf(name, sizeof name, "%05d.txt", n);
  return split_lines(read_file(screens_dir / name));
}

bool GameRun::has_screen(int n) const {
  char name[16];
  std::snprintf(name, sizeof name, "%05d.txt", n);
  return std::filesystem::exists(screens_dir / name);
}

GameRun run_binary(const TempDir& dir, const std::vector<std::string>& arguments,
                   const std::filesystem::path& wrapper) {
  std::string command = shell_quote(TD_GAME_BINARY);
  // Run by sh, the wrapper needs no execute permission. The quoted game binary comes right after
  // it and the arguments are added later, so they all reach the wrapper.
  if (!wrapper.empty()) command = "sh " + shell_quote(wrapper.string()) + " " + command;
  for (const std::string& argument : arguments) command += " " + shell_quote(argument);
  const auto out = dir.path() / "stdout.txt";
  const auto err = dir.path() / "stderr.txt";
  command += " </dev/null >" + shell_quote(out.string()) + " 2>" + shell_quote(err.string());
  const int raw = std::system(command.c_str());
  GameRun run;
  // A shell ended by a signal has no exit code, so it gives -1, which no real exit status can be.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.stdout_text = read_file(out);
  run.stderr_text = read_file(err);
  return run;
}

GameRun run_headless(const TempDir& dir, const std::string& key_script,
                     const std::vector<std::string>& extra_arguments) {
  const auto keys = dir.write("keys.txt", key_script);
  const auto trace = dir.path() / "trace.txt";
  const auto screens = dir.path() / "screens";
  std::vector<std::string> arguments = {"--headless",   "--keys",    keys.string(),   "--trace",
                                        trace.string(), "--screens", screens.string()};
  arguments.insert(arguments.end(), extra_arguments.begin(), extra_arguments.end());
  GameRun run = run_binary(dir, arguments);
  run.trace = split_lines(read_file(trace));
  run.screens_dir = screens;
  return run;
}

std::map<std::string, std::string> screen_files(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    files[entry.path().filename().string()] = read_file(entry.path());
  }
  return files;
}

std::vector<std::filesystem::path> saved_runs(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> runs;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.front() != '.' && entry.path().extension() == ".keys") runs.push_back(entry.path());
  }
  // A directory is listed in no set order. The sort is by path, so oldest first rests on names
  // that sort by time.
  std::sort(runs.begin(), runs.end());
  return runs;
}

std::vector<std::uint64_t> recorded_poll_counts(const std::filesystem::path& recording) {
  std::vector<std::uint64_t> counts;
  for (const KeyEvent& event : load_key_script(recording.string())) counts.push_back(event.polls);
  return counts;
}

void expect_polls_for_idle_time(std::uint64_t polls, IdleTime idle) {
  const auto least = static_cast<std::uint64_t>(idle.least.count());
  const auto most = static_cast<std::uint64_t>(idle.most.count());
  // The 100 is added to the count and not taken from the bound, as these are unsigned and a short
  // wait would wrap round. For at least 200 ms the bound is 180, so 80 polls are enough.
  EXPECT_GE(polls + 100, least * 9 / 10)
      << "the recorded wait is shorter than the " << least << " ms the game was left idle";
  // For at most 200 ms this allows 220 + 300 = 520 polls.
  EXPECT_LE(polls, most * 11 / 10 + 300)
      << "the recorded wait is much longer than the " << most << " ms the game was left idle";
}

void expect_replays_to_the_same_game(const std::filesystem::path& recording,
                                     const std::filesystem::path& trace,
                                     const std::filesystem::path& screens_dir) {
  TempDir dir;
  const GameRun replay = run_headless(dir, read_file(recording));
  // An unreadable trace reads as no lines, so without this two empty traces would pass as the same
  // game.
  EXPECT_FALSE(replay.trace.empty());
  EXPECT_EQ(replay.trace, split_lines(read_file(trace)));
  const auto live = screen_files(screens_dir);
  const auto replayed = screen_files(replay.screens_dir);
  EXPECT_FALSE(live.empty()) << "no screens in " << screens_dir;
  // The loop below looks up only the live names; equal counts then rule out extra screens in the
  // replay.
  EXPECT_EQ(replayed.size(), live.size()) << "replayed screens";
  for (const auto& [name, contents] : live) {
    const auto found = replayed.find(name);
    if (found == replayed.end()) {
      ADD_FAILURE() << "the replay wrote no " << name;
    } else {
      // Compared as a bool so that a failure prints the file's name and not the whole contents of
      // both files.
      EXPECT_TRUE(found->second == contents) << name << " differs in the replay";
    }
  }
}

}  // namespace td::testing
