// SPDX-License-Identifier: GPL-3.0-or-later
// Where the saved runs live: one key-script file per run of the game, in the
// user's state folder, named by when the run started and the process that
// ran it. Runs are ordered by the start each one records; a run that is
// open is locked, and pruning never removes one that is open or needed.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace td {

class SaveFolder {
 public:
  explicit SaveFolder(std::filesystem::path path) : path_(std::move(path)) {}

  // $XDG_STATE_HOME/tickertape-duel, else ~/.local/state/tickertape-duel;
  // nothing when neither variable says where.
  static std::optional<SaveFolder> from_environment();

  const std::filesystem::path& path() const { return path_; }

  // Why the folder cannot hold runs although something is there (a file
  // where it or a folder above it should be): the system's error. Nothing
  // when it is a folder or is not there yet.
  std::optional<std::error_code> unusable() const;

  // The run files, newest first: the regular files (never a link) named as
  // runs are, by the start each records.
  std::vector<std::filesystem::path> runs() const;
  // The name of a run (its file name without ".keys").
  static std::string run_name(const std::filesystem::path& run);
  // Where a run's summary is kept: a hidden file beside it, which goes
  // with it.
  static std::filesystem::path summary_of(const std::filesystem::path& run);
  // Whether a file name is a run's: "YYYYMMDD-HHMMSS-PID.keys".
  static bool is_run_file_name(const std::string& file_name);
  // A new run's file, named by the local time it starts at and the process;
  // the folder is made (readable by the user alone) when it is missing, and
  // a folder already there keeps its mode.
  std::filesystem::path new_run(std::time_t started) const;
  // The steps of removing a run, in order, told to a watch with the run
  // (a test stops the program at one to see that nothing is lost there).
  enum class PruneStep {
    summary_removed,  // the run's summary is gone, the run still there
    run_removed,      // the run is gone too
  };
  using PruneWatch = std::function<void(PruneStep, const std::filesystem::path& run)>;
  // Keeps keep runs: those spared (the run just made, the run it
  // continues) and the newest of the others that hold a game. Of the rest,
  // a run that is open (locked) stays and every other is deleted, its
  // summary first; so is a run that never got as far as counting its
  // players. What a pruning stopped on the way left behind goes too: a
  // summary whose run is gone, a summary's temporary whose writer is gone.
  void keep_newest(std::size_t keep, const std::vector<std::filesystem::path>& spared = {},
                   const PruneWatch& watch = {}) const;

  static constexpr std::size_t runs_kept = 50;

 private:
  std::filesystem::path path_;
};

// A lock on a run's file for as long as the object lives: a writer's own
// (exclusive) or a reader's that needs the run kept (shared, as a continued
// game's run until the new run holds its keys). Pruning passes over a run
// with either.
class RunLock {
 public:
  enum class Kind { shared, exclusive };
  // Locks the open file fd (which the lock does not own); false when
  // another holds a lock that this one cannot share.
  static bool lock(int fd, Kind kind);
  // Opens the run (never through a link) and takes a shared lock on it;
  // holds nothing when the run cannot be opened.
  explicit RunLock(const std::filesystem::path& run);
  ~RunLock();
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace td
