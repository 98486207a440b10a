// SPDX-License-Identifier: GPL-3.0-or-later
// The files the program writes, every write checked. A failure is one line
// that names the file and the system's reason, and no file written in part
// stays under its name.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/user_error.hpp"
#include "platform/whole_file.hpp"

namespace td {

// An output that cannot be opened at all; what() is the line that says so.
class WriteError : public UserError {
 public:
  explicit WriteError(const std::string& line) : UserError(line, failure_status) {}
};

// A file written as the game goes (--record, --trace). It is written under
// its own name from the start, so that it can be read while the game runs
// and whatever ends the program, even kill -9, leaves it whole up to the
// last line written out. What the name is decides how it is written:
// - a regular file, or nothing yet: opened without following a link put in
//   its place, and emptied;
// - a pipe (FIFO) or a character device (a terminal, /dev/null): written
//   as it comes, never emptied;
// - one of the program's own descriptors (/dev/stdout, /dev/stderr,
//   /dev/fd/N, /proc/self/fd/N): that descriptor, as the shell left it;
// - a symbolic link, or anything else: refused, as nothing is written
//   through a link that may lead anywhere.
// The first write that fails removes the file (when the program made it a
// file: a device, a pipe or a descriptor stays) and stops it.
class OutputFile {
 public:
  // Creates or empties the file; throws WriteError when it cannot or may
  // not. what: what the file holds, for the messages ("trace").
  OutputFile(std::string path, std::string what, FailureNotice notice = {});
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Writes all of bytes; false when that fails or a write failed before.
  bool write(std::string_view bytes);
  // Closes the file; a close that fails is a failed write too.
  void close();
  // A write that failed elsewhere (errno), handled as one of write's own.
  void fail(int error);

  // The open file, or -1 once it is closed or has failed.
  int fd() const { return fd_; }
  // "PATH: cannot write the WHAT: reason", once a write has failed.
  const std::optional<std::string>& failure() const { return failure_; }

 private:
  std::string path_;
  std::string what_;
  FailureNotice notice_;
  int fd_ = -1;
  bool regular_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::optional<std::string> failure_;
};

// Writes a file whole or not at all (platform/whole_file.hpp): a target
// that is there and is not a regular file is refused. On failure nothing
// stays behind and the reason is returned: "PATH: cannot write the WHAT:
// reason". mode: a new file's, less the umask.
std::optional<std::string> write_file_whole(const std::string& path, std::string_view bytes,
                                            const std::string& what, mode_t mode = 0666);

}  // namespace td
