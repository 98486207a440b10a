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
                                            const std::string& what, mode_t mode) {
  const auto failure = replace_file_whole(path, bytes, mode);
  if (!failure) return std::nullopt;
  if (failure->kind == WholeFileFailure::Kind::not_regular) {
    return path + ": cannot write the " + what + ": it is there and is not a regular file";
  }
  return cannot_write(path, what, failure->error);
}

}  // namespace td
