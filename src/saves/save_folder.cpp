// SPDX-License-Identifier: GPL-3.0-or-later
#include "saves/save_folder.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "platform/user_folders.hpp"

namespace td {
namespace {

constexpr const char* folder_name = "tickertape-duel";
constexpr const char* run_extension = ".keys";

}  // namespace

std::optional<SaveFolder> SaveFolder::from_environment() {
  const auto state = user_folder("XDG_STATE_HOME", std::filesystem::path(".local") / "state");
  if (!state) return std::nullopt;
  return SaveFolder(*state / folder_name);
}

std::vector<std::filesystem::path> SaveFolder::runs() const {
  std::vector<std::filesystem::path> runs;
  std::error_code error;
  for (std::filesystem::directory_iterator it(path_, error), end; !error && it != end;
       it.increment(error)) {
    const std::filesystem::path& file = it->path();
    if (file.extension() == run_extension && it->is_regular_file(error)) runs.push_back(file);
  }
  std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a > b; });
  return runs;
}

std::string SaveFolder::run_name(const std::filesystem::path& run) { return run.stem().string(); }

std::filesystem::path SaveFolder::new_run(std::time_t started) const {
  std::filesystem::create_directories(path_);
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  std::tm local{};
  localtime_r(&started, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return path_ / (std::string(stamp) + "-" + std::to_string(getpid()) + run_extension);
}

void SaveFolder::keep_newest(std::size_t keep) const {
  const std::vector<std::filesystem::path> all = runs();
  std::error_code ignored;
  for (std::size_t i = keep; i < all.size(); ++i) std::filesystem::remove(all[i], ignored);
}

}  // namespace td
