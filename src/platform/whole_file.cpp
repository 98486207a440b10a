// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace td {
namespace {

// Tries this many names before giving up on a folder full of others'.
constexpr int temporary_tries = 100;

std::atomic<unsigned> temporaries_made{0};

WholeFileFailure system_failure(int error) { return {WholeFileFailure::Kind::system, error}; }

// A new file beside the target that no one else has (O_EXCL), which is
// never a link put there in its place (O_NOFOLLOW); -1 with errno set.
int open_temporary(const std::filesystem::path& target, mode_t mode,
                   std::filesystem::path& temporary) {
  const std::filesystem::path folder = target.parent_path();
  for (int tries = 0; tries < temporary_tries; ++tries) {
    temporary = folder / ("." + target.filename().string() + "." + std::to_string(::getpid()) +
                          "-" + std::to_string(temporaries_made++) + ".tmp");
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

std::optional<WholeFileFailure> replace_file_whole(const std::filesystem::path& target,
                                                   std::string_view bytes, mode_t mode,
                                                   const WholeFileWatch& watch) {
  const auto step = [&watch](WholeFileStep reached) {
    if (watch) watch(reached);
  };
  struct stat there {};
  if (::stat(target.c_str(), &there) == 0) {
    if (!S_ISREG(there.st_mode)) return WholeFileFailure{WholeFileFailure::Kind::not_regular, 0};
    // A file there that may not be written is not replaced either.
    if (::access(target.c_str(), W_OK) != 0) return system_failure(errno);
  }
  std::filesystem::path temporary;
  const int fd = open_temporary(target, mode, temporary);
  if (fd < 0) return system_failure(errno);
  step(WholeFileStep::temporary_made);
  const std::size_t half = bytes.size() / 2;
  bool written = write_all(fd, bytes.data(), half);
  if (written) step(WholeFileStep::part_written);
  written = written && write_all(fd, bytes.data() + half, bytes.size() - half) && ::fsync(fd) == 0;
  if (written) step(WholeFileStep::synced);
  int error = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written && ::rename(temporary.c_str(), target.c_str()) == 0) {
    step(WholeFileStep::renamed);
    return std::nullopt;
  }
  if (written) error = errno;
  ::unlink(temporary.c_str());
  return system_failure(error);
}

}  // namespace td
