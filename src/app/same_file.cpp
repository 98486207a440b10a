// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/same_file.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "app/command_line.hpp"
#include "platform/message_text.hpp"

namespace td {
namespace {

// What makes a file the same as another.
struct Identity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::filesystem::path normal;  // of a file not made yet
  // Compares every field, so a file that exists never equals one not made yet.
  friend bool operator==(const Identity&, const Identity&) = default;
};

// Gives no value for a character device, which takes it out of the comparison.
std::optional<Identity> identity_of(const std::string& path) {
  Identity identity;
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) {
    if (S_ISCHR(status.st_mode)) return std::nullopt;
    identity.exists = true;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    return identity;
  }
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  // Resolves links in the part of the path that exists and normalises the rest, so "out/../log"
  // and "log" agree when out is a plain folder. If that fails, the path is normalised by its text
  // alone.
  identity.normal = std::filesystem::weakly_canonical(absolute, error);
  if (error) identity.normal = absolute.lexically_normal();
  return identity;
}

std::string named(const NamedFile& file) {
  return file.option + " \"" + shown_text(file.path) + '"';
}

}  // namespace

void refuse_same_files(const std::vector<NamedFile>& files) {
  std::vector<std::optional<Identity>> identities;
  identities.reserve(files.size());
  for (const NamedFile& file : files) identities.push_back(identity_of(file.path));
  for (std::size_t a = 0; a < files.size(); ++a) {
    for (std::size_t b = a + 1; b < files.size(); ++b) {
      // Two empty optionals compare equal, so without the first test two options that both name
      // /dev/null would be refused.
      if (identities[a] && identities[a] == identities[b]) {
        throw UsageError(named(files[a]) + " and " + named(files[b]) +
                         " name the same file; give each its own");
      }
    }
  }
}

}  // namespace td
