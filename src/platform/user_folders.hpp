// SPDX-License-Identifier: GPL-3.0-or-later
// The user's own folders as the XDG base directories name them, for the
// saved games (XDG_STATE_HOME) and the window's settings (XDG_CONFIG_HOME).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace td {

// The path that the variable holds, when it is absolute: a relative one is
// to be ignored.
inline std::optional<std::filesystem::path> absolute_path_in(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

// The folder that the variable names, else the default under HOME; nothing
// when neither is set.
inline std::optional<std::filesystem::path> user_folder(const char* variable,
                                                        const std::filesystem::path& under_home) {
  if (auto folder = absolute_path_in(variable)) return folder;
  if (auto home = absolute_path_in("HOME")) return *home / under_home;
  return std::nullopt;
}

}  // namespace td
