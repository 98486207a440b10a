// SPDX-License-Identifier: GPL-3.0-or-later
// The keys that the page hands over, as key-script names ("Enter", "Up",
// "Ctrl-X", "Alt-O", "F1") or single printable characters, turned into the
// bytes a DOS program reads: one byte, or 00h and the PC scan code.
#pragma once

#include <optional>
#include <string_view>

#include "platform/key_names.hpp"

namespace td {

inline std::optional<KeyBytes> web_key_bytes(std::string_view name) {
  if (name.size() == 1) {
    const auto code = static_cast<unsigned char>(name.front());
    if (code < 0x20 || code > 0x7E) return std::nullopt;
    return KeyBytes{code, std::nullopt};
  }
  return key_by_name(name);
}

}  // namespace td
