// Running the real tickertape-duel binary on a key script, for tests that
// check what a user sees: exit status, trace, text grids and stderr.
#pragma once

#include <filesystem>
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

}  // namespace td::testing
