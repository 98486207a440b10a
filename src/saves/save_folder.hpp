// SPDX-License-Identifier: GPL-3.0-or-later
// Where the saved runs live: one key-script file per run of the game, in the
// user's state folder, named by when the run started so that the names sort
// oldest first.
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace td {

class SaveFolder {
 public:
  explicit SaveFolder(std::filesystem::path path) : path_(std::move(path)) {}

  // $XDG_STATE_HOME/tickertape-duel, else ~/.local/state/tickertape-duel;
  // nothing when neither variable says where.
  static std::optional<SaveFolder> from_environment();

  const std::filesystem::path& path() const { return path_; }

  // The run files, newest first.
  std::vector<std::filesystem::path> runs() const;
  // The name of a run (its file name without ".keys").
  static std::string run_name(const std::filesystem::path& run);
  // A new run's file, named by the local time it starts at and the process;
  // the folder is made (readable by the user alone) when it is missing.
  std::filesystem::path new_run(std::time_t started) const;
  // Deletes every run but the newest keep.
  void keep_newest(std::size_t keep) const;

  static constexpr std::size_t runs_kept = 50;

 private:
  std::filesystem::path path_;
};

}  // namespace td
