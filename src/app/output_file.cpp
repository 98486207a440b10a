// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace td {
namespace {

std::string cannot_write(const std::string& path, const std::string& what, int error) {
  return path + ": cannot write the " + what + ": " + std::strerror(error);
}

std::string refused(const std::string& path, const std::string& what, const char* why) {
  return path + ": cannot write the " + what + ": " + why;
}

// The descriptor that a name of the program's own open files stands for:
// /dev/stdout, /dev/stderr, /dev/fd/N or /proc/self/fd/N (as a shell's
// process substitution gives). Those are links the system keeps, which
// lead to whatever the descriptor is.
std::optional<int> own_descriptor(std::string_view path) {
  if (path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  for (const std::string_view folder : {"/dev/fd/", "/proc/self/fd/"}) {
    if (!path.starts_with(folder)) continue;
    const std::string_view number = path.substr(folder.size());
    if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos) {
      return std::nullopt;
    }
    int fd = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), fd);
    if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return fd;
  }
  return std::nullopt;
}

// What a file written as the game goes may be written into: a file, or
// what passes the bytes on as they come (a pipe, a terminal, /dev/null).
bool may_stream_into(mode_t mode) { return S_ISREG(mode) || S_ISFIFO(mode) || S_ISCHR(mode); }

const char* why_not(mode_t mode) {
  if (S_ISLNK(mode)) return "it is a symbolic link, which is not followed";
  return "it is there and is not a regular file, a pipe or a character device";
}

}  // namespace

OutputFile::OutputFile(std::string path, std::string what, FailureNotice notice)
    : path_(std::move(path)), what_(std::move(what)), notice_(std::move(notice)) {
  const auto give_up = [this](const std::string& line) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    throw WriteError(line);
  };
  if (const std::optional<int> own = own_descriptor(path_)) {
    // Written where the descriptor is and as far as it is, never emptied:
    // opened again, a file the shell appends to would be emptied, and
    // written from its start over what the program writes there itself.
    fd_ = ::fcntl(*own, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) give_up(cannot_write(path_, what_, errno));
    return;
  }
  // Looked at before it is opened, so that nothing but a file, a pipe or
  // a character device is ever opened; looked at again once open, as the
  // name may have been taken for something else between the two.
  struct stat named {};
  if (::lstat(path_.c_str(), &named) == 0 && !may_stream_into(named.st_mode)) {
    give_up(refused(path_, what_, why_not(named.st_mode)));
  }
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    const int error = errno;
    if (::lstat(path_.c_str(), &named) == 0 && !may_stream_into(named.st_mode)) {
      give_up(refused(path_, what_, why_not(named.st_mode)));
    }
    give_up(cannot_write(path_, what_, error));
  }
  struct stat status {};
  if (::fstat(fd_, &status) != 0) give_up(cannot_write(path_, what_, errno));
  if (!may_stream_into(status.st_mode)) give_up(refused(path_, what_, why_not(status.st_mode)));
  if (S_ISREG(status.st_mode)) {
    // Emptied only now that it is known to be a file.
    if (::ftruncate(fd_, 0) != 0) give_up(cannot_write(path_, what_, errno));
    regular_ = true;
    device_ = status.st_dev;
    inode_ = status.st_ino;
  }
}

OutputFile::~OutputFile() { close(); }

bool OutputFile::write(std::string_view bytes) {
  if (fd_ < 0) return false;
  if (write_all(fd_, bytes.data(), bytes.size())) return true;
  fail(errno);
  return false;
}

void OutputFile::close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) fail(errno);
}

void OutputFile::fail(int error) {
  if (failure_) return;
  failure_ = cannot_write(path_, what_, error);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // Remove what was written, but only while the name is still the file that
  // was written: never a device, a pipe or a file put there since.
  struct stat status {};
  if (regular_ && ::lstat(path_.c_str(), &status) == 0 && status.st_dev == device_ &&
      status.st_ino == inode_) {
    ::unlink(path_.c_str());
  }
  if (notice_) notice_(*failure_);
}

std::optional<std::string> write_file_whole(const std::string& path, std::string_view bytes,
                                            const std::string& what, mode_t mode) {
  const auto failure = replace_file_whole(path, bytes, mode);
  if (!failure) return std::nullopt;
  if (failure->kind == WholeFileFailure::Kind::not_regular) {
    return path + ": cannot write the " + what + ": it is there and is not a regular file";
  }
  return cannot_write(path, what, failure->error);
}

}  // namespace td
