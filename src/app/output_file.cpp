// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace td {
namespace {

std::string cannot_write(const std::string& path, const std::string& what, int error) {
  return path + ": cannot write the " + what + ": " + std::strerror(error);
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

OutputFile::OutputFile(std::string path, std::string what, FailureNotice notice)
    : path_(std::move(path)), what_(std::move(what)), notice_(std::move(notice)) {
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) throw WriteError(cannot_write(path_, what_, errno));
  struct stat status {};
  if (::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode)) {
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
  if (regular_ && ::stat(path_.c_str(), &status) == 0 && status.st_dev == device_ &&
      status.st_ino == inode_) {
    ::unlink(path_.c_str());
  }
  if (notice_) notice_(*failure_);
}

std::optional<std::string> write_file_whole(const std::string& path, std::string_view bytes,
                                            const std::string& what) {
  // A file there that may not be written is not replaced either.
  if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0) {
    return cannot_write(path, what, errno);
  }
  const std::string temporary = path + ".part";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return cannot_write(path, what, errno);
  bool written = write_all(fd, bytes.data(), bytes.size());
  int error = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written && ::rename(temporary.c_str(), path.c_str()) == 0) return std::nullopt;
  if (written) error = errno;
  ::unlink(temporary.c_str());
  return cannot_write(path, what, error);
}

}  // namespace td
