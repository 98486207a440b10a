// SPDX-License-Identifier: GPL-3.0-or-later
// Refusing two options that name one file: a trace written over the key
// script being read, or two outputs mixed into one.
#pragma once

#include <string>
#include <vector>

namespace td {

struct NamedFile {
  std::string option;  // "--keys", "--record"...
  std::string path;
};

// Throws UsageError when two of the files are one: for files that exist,
// the same device and inode (so that hard and symbolic links count); for
// files not made yet, the same path once normalised. Devices (a terminal,
// /dev/null) are not compared: writing one twice loses nothing.
void refuse_same_files(const std::vector<NamedFile>& files);

}  // namespace td
