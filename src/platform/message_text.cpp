// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/message_text.hpp"

namespace td {

std::string shown_text(std::string_view text, std::size_t cut) {
  static constexpr char hex[] = "0123456789abcdef";
  const bool cut_off = text.size() > cut;
  if (cut_off) text = text.substr(0, cut);
  std::string shown;
  shown.reserve(text.size() + (cut_off ? 3 : 0));
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      shown += c;
    } else {
      shown += "\\x";
      shown += hex[byte >> 4];
      shown += hex[byte & 15];
    }
  }
  if (cut_off) shown += "...";
  return shown;
}

}  // namespace td
