// SPDX-License-Identifier: GPL-3.0-or-later
// The one way the program writes a whole file (a chart, a screen, the
// window's settings, a run's summary): into a new temporary of its own
// beside the target, synced, then renamed over the target, so that the
// target is either as it was or holds every byte. Nothing already there is
// opened, followed or replaced but a regular file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace td {

// Writes all of the bytes to fd, going on after interruptions; false with
// errno set when a write fails. Safe in a signal handler.
bool write_all(int fd, const char* data, std::size_t size);

// Why a whole file could not be written.
struct WholeFileFailure {
  enum class Kind {
    not_regular,  // the target is there and is not a regular file (a device, a pipe, a folder)
    system,       // the system said no: error
  };
  Kind kind = Kind::system;
  int error = 0;
};

// The steps of writing a whole file, in order, told to a watch (a test
// stops the program at one to see that nothing is lost there).
enum class WholeFileStep {
  temporary_made,  // the temporary is there, empty
  part_written,    // it holds the first half of the bytes
  synced,          // it holds them all, on the disk
  renamed,         // it is the target
};
using WholeFileWatch = std::function<void(WholeFileStep)>;

// Writes the file whole or not at all; mode: the new file's, less the
// umask. Nothing stays behind when it fails.
std::optional<WholeFileFailure> replace_file_whole(const std::filesystem::path& target,
                                                   std::string_view bytes, mode_t mode = 0666,
                                                   const WholeFileWatch& watch = {});

}  // namespace td
