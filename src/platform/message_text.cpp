// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/message_text.hpp"

namespace td {

std::string shown_text(std::string_view text, std::size_t cut) {
  static constexpr char hex[] = "0123456789abcdef";
  const bool cut_off = text.size() > cut;
  if (cut_off) text = text.substr(0, cut);
  const auto printable = [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x7F;
  };
  // Most texts are printable through and through, which is found with no
  // branch a byte.
  unsigned char unprintable = 0;
  for (const char c : text) {
    unprintable |= static_cast<unsigned char>(static_cast<unsigned char>(c - 0x20) >= 0x5F);
  }
  const bool all_printable = unprintable == 0;
  std::string shown;
  shown.reserve(text.size() + (cut_off ? 3 : 0));
  if (all_printable) {
    shown.append(text);
    text = {};
  }
  // The rest a run of printable bytes at a time.
  while (!text.empty()) {
    std::size_t run = 0;
    while (run < text.size() && printable(text[run])) ++run;
    shown.append(text.substr(0, run));
    if (run == text.size()) break;
    const auto byte = static_cast<unsigned char>(text[run]);
    shown += "\\x";
    shown += hex[byte >> 4];
    shown += hex[byte & 15];
    text.remove_prefix(run + 1);
  }
  if (cut_off) shown += "...";
  return shown;
}

}  // namespace td
