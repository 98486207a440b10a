// SPDX-License-Identifier: GPL-3.0-or-later
// The frontends that the command line chooses from, and the one table of
// their names, which the options and the messages both read.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace td {

enum class Frontend { sdl, term, headless };

struct FrontendName {
  Frontend frontend;
  std::string_view name;
};

inline constexpr std::array<FrontendName, 3> frontend_names = {{
    {Frontend::sdl, "sdl"},
    {Frontend::term, "term"},
    {Frontend::headless, "headless"},
}};

constexpr std::string_view name_of(Frontend frontend) {
  for (const FrontendName& entry : frontend_names) {
    if (entry.frontend == frontend) return entry.name;
  }
  return {};
}

constexpr std::optional<Frontend> frontend_named(std::string_view name) {
  for (const FrontendName& entry : frontend_names) {
    if (entry.name == name) return entry.frontend;
  }
  return std::nullopt;
}

// "sdl, term or headless".
inline std::string frontend_choices() {
  std::string choices;
  for (std::size_t i = 0; i < frontend_names.size(); ++i) {
    if (i > 0) choices += i + 1 == frontend_names.size() ? " or " : ", ";
    choices += frontend_names[i].name;
  }
  return choices;
}

}  // namespace td
