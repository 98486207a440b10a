// SPDX-License-Identifier: GPL-3.0-or-later
#include "saves/save_folder.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <system_error>
#include <tuple>

#include "platform/user_folders.hpp"
#include "saves/run_history.hpp"
#include "saves/run_summary.hpp"

namespace td {
namespace {

constexpr const char* folder_name = "tickertape-duel";
constexpr std::string_view run_extension = ".keys";
// "YYYYMMDD-HHMMSS-": the run's start as its name gives it.
constexpr std::size_t stamp_length = 16;

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
}

// What tells apart the runs started in one second: the desktop's process
// number, or the browser's "web" and a random tag in hex (a run copied
// over from the page).
bool is_run_tail(std::string_view tail) {
  if (all_digits(tail)) return true;
  if (!tail.starts_with("web")) return false;
  tail.remove_prefix(3);
  return !tail.empty() && std::all_of(tail.begin(), tail.end(), [](char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
  });
}

// Where a run stands among the others: the start it records (else the one
// its name gives), then its process (as a number: 999 before 1000), then
// its name.
struct RunOrder {
  std::time_t started = 0;
  unsigned long long process = 0;
  std::string name;
  auto key() const { return std::tie(started, process, name); }
};

std::time_t start_in_name(const std::string& name) {
  std::tm local{};
  local.tm_year = std::stoi(name.substr(0, 4)) - 1900;
  local.tm_mon = std::stoi(name.substr(4, 2)) - 1;
  local.tm_mday = std::stoi(name.substr(6, 2));
  local.tm_hour = std::stoi(name.substr(9, 2));
  local.tm_min = std::stoi(name.substr(11, 2));
  local.tm_sec = std::stoi(name.substr(13, 2));
  local.tm_isdst = -1;
  return std::mktime(&local);
}

RunOrder order_of(const std::filesystem::path& run) {
  RunOrder order;
  order.name = SaveFolder::run_name(run);
  order.started = recorded_start(run).value_or(start_in_name(order.name));
  const std::string process = order.name.substr(stamp_length);
  order.process = all_digits(process) && process.size() <= 19 ? std::stoull(process) : ~0ULL;
  return order;
}

// Removes the run when no one holds it open; the lock is taken on the very
// file that is unlinked, so a run that a writer opens meanwhile is never
// the one removed. Its summary goes first: a run left without one is
// summarised again, while a summary left without its run would stay.
void remove_unless_open(const std::filesystem::path& run, const SaveFolder::PruneWatch& watch) {
  const int fd = ::open(run.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat opened {};
  struct stat named {};
  if (RunLock::lock(fd, RunLock::Kind::exclusive) && ::fstat(fd, &opened) == 0 &&
      ::lstat(run.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
      opened.st_ino == named.st_ino) {
    ::unlink(SaveFolder::summary_of(run).c_str());
    if (watch) watch(SaveFolder::PruneStep::summary_removed, run);
    ::unlink(run.c_str());
    if (watch) watch(SaveFolder::PruneStep::run_removed, run);
  }
  ::close(fd);
}

// A small run is summarised (replayed, the first time) to see whether it
// holds a game; a larger one surely does, and is never replayed here.
constexpr std::uintmax_t small_run = 2 * 1024;

bool holds_no_game(const std::filesystem::path& run) {
  std::error_code error;
  if (std::filesystem::file_size(run, error) > small_run || error) return false;
  try {
    return summary_of(run).games.empty();
  } catch (const KeyScriptError&) {
    return false;  // told when the games are listed, and kept
  }
}

}  // namespace

std::optional<SaveFolder> SaveFolder::from_environment() {
  const auto state = user_folder("XDG_STATE_HOME", std::filesystem::path(".local") / "state");
  if (!state) return std::nullopt;
  return SaveFolder(*state / folder_name);
}

std::optional<std::error_code> SaveFolder::unusable() const {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path_, error);
  if (std::filesystem::is_directory(status)) return std::nullopt;
  if (status.type() == std::filesystem::file_type::not_found) {
    // Not there yet, unless what is above it is no folder.
    for (std::filesystem::path above = path_.parent_path(); !above.empty();
         above = above.parent_path()) {
      const auto above_status = std::filesystem::status(above, error);
      if (above_status.type() == std::filesystem::file_type::not_found) {
        if (above == above.parent_path()) break;
        continue;
      }
      if (std::filesystem::is_directory(above_status)) return std::nullopt;
      return std::make_error_code(std::errc::not_a_directory);
    }
    return std::nullopt;
  }
  if (error) return error;
  return std::make_error_code(std::errc::not_a_directory);
}

bool SaveFolder::is_run_file_name(const std::string& file_name) {
  if (!file_name.ends_with(run_extension)) return false;
  const std::string_view name(file_name.data(), file_name.size() - run_extension.size());
  return name.size() > stamp_length && all_digits(name.substr(0, 8)) && name[8] == '-' &&
         all_digits(name.substr(9, 6)) && name[15] == '-' && is_run_tail(name.substr(stamp_length));
}

std::vector<std::filesystem::path> SaveFolder::runs() const {
  std::vector<RunOrder> found;
  std::error_code error;
  for (std::filesystem::directory_iterator it(path_, error), end; !error && it != end;
       it.increment(error)) {
    const std::filesystem::path& file = it->path();
    // symlink_status: a link is never taken for the run it points to.
    if (is_run_file_name(file.filename().string()) &&
        std::filesystem::is_regular_file(it->symlink_status(error))) {
      found.push_back(order_of(file));
    }
  }
  std::sort(found.begin(), found.end(),
            [](const RunOrder& a, const RunOrder& b) { return a.key() > b.key(); });
  std::vector<std::filesystem::path> runs;
  for (const RunOrder& run : found) runs.push_back(path_ / (run.name + std::string(run_extension)));
  return runs;
}

std::string SaveFolder::run_name(const std::filesystem::path& run) { return run.stem().string(); }

std::filesystem::path SaveFolder::summary_of(const std::filesystem::path& run) {
  return run.parent_path() / ("." + run.filename().string() + ".summary");
}

std::filesystem::path SaveFolder::new_run(std::time_t started) const {
  // Only the folder this makes gets its mode: one that is there, made by
  // its owner as they like (read-only, say), is left as it is.
  const auto make_folder = [this] { return ::mkdir(path_.c_str(), 0700) == 0 ? 0 : errno; };
  int error = make_folder();
  if (error == ENOENT) {
    std::filesystem::create_directories(path_.parent_path());
    error = make_folder();
  }
  struct stat folder {};
  if (error == EEXIST && (::stat(path_.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))) {
    error = ENOTDIR;
  }
  if (error != 0 && error != EEXIST) {
    throw std::filesystem::filesystem_error("cannot make the save folder", path_,
                                            std::error_code(error, std::generic_category()));
  }
  std::tm local{};
  localtime_r(&started, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return path_ / (std::string(stamp) + "-" + std::to_string(getpid()) + std::string(run_extension));
}

namespace {

// A summary's temporary that a killed program left: ".RUN.keys.summary.PID-N.tmp",
// its process gone.
bool left_by_a_killed_writer(const std::string& file_name) {
  constexpr std::string_view middle = ".keys.summary.";
  constexpr std::string_view end = ".tmp";
  const auto at = file_name.find(middle);
  if (!file_name.starts_with('.') || at == std::string::npos || !file_name.ends_with(end)) {
    return false;
  }
  const std::string stamp =
      file_name.substr(at + middle.size(), file_name.size() - end.size() - at - middle.size());
  const auto dash = stamp.find('-');
  if (dash == std::string::npos || !all_digits(stamp.substr(0, dash)) ||
      !all_digits(stamp.substr(dash + 1)) || dash > 9) {
    return false;
  }
  const auto process = static_cast<pid_t>(std::stol(stamp.substr(0, dash)));
  return process != ::getpid() && ::kill(process, 0) != 0 && errno == ESRCH;
}

// A summary whose run is gone: ".RUN.keys.summary", RUN.keys not there.
bool summary_without_its_run(const std::filesystem::path& file) {
  constexpr std::string_view end = ".summary";
  const std::string name = file.filename().string();
  if (!name.starts_with('.') || !name.ends_with(end)) return false;
  const std::string run = name.substr(1, name.size() - 1 - end.size());
  if (!SaveFolder::is_run_file_name(run)) return false;
  struct stat there {};
  return ::lstat((file.parent_path() / run).c_str(), &there) != 0 && errno == ENOENT;
}

}  // namespace

void SaveFolder::keep_newest(std::size_t keep, const std::vector<std::filesystem::path>& spared,
                             const PruneWatch& watch) const {
  std::error_code error;
  for (std::filesystem::directory_iterator it(path_, error), end; !error && it != end;
       it.increment(error)) {
    if (left_by_a_killed_writer(it->path().filename().string()) ||
        summary_without_its_run(it->path())) {
      ::unlink(it->path().c_str());
    }
  }
  const std::vector<std::filesystem::path> all = runs();
  const auto is_spared = [&spared](const std::filesystem::path& run) {
    return std::find(spared.begin(), spared.end(), run) != spared.end();
  };
  const auto spared_here =
      static_cast<std::size_t>(std::count_if(all.begin(), all.end(), is_spared));
  std::size_t others_kept = 0;
  for (const std::filesystem::path& run : all) {
    if (is_spared(run)) continue;
    if (others_kept + spared_here < keep && !holds_no_game(run)) {
      ++others_kept;
      continue;
    }
    remove_unless_open(run, watch);
  }
}

bool RunLock::lock(int fd, Kind kind) {
  const int operation = (kind == Kind::shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
  while (::flock(fd, operation) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

RunLock::RunLock(const std::filesystem::path& run) {
  fd_ = ::open(run.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ >= 0 && !lock(fd_, Kind::shared)) {
    ::close(fd_);
    fd_ = -1;
  }
}

RunLock::~RunLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace td
