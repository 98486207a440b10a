// SPDX-License-Identifier: GPL-3.0-or-later
// Outside text (file names, arguments, tokens of a key script, names read
// back from a saved game) as a message may quote it: every byte that is not
// printable ASCII is written as \xHH, so that nothing a file or an argument
// holds can reach a terminal as a control sequence, cut a message short or
// break it over lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace td {

// No cut: the whole text, escaped.
inline constexpr std::size_t no_cut = static_cast<std::size_t>(-1);
// How much of a token a message shows.
inline constexpr std::size_t token_cut = 60;

// The text with each byte outside 20h to 7Eh as "\xHH" (lower-case hex).
// Text longer than cut bytes is cut there and "..." follows.
std::string shown_text(std::string_view text, std::size_t cut = no_cut);

// A token as messages quote it: in double quotes, shown and cut at
// token_cut bytes.
inline std::string quoted_token(std::string_view token) {
  return '"' + shown_text(token, token_cut) + '"';
}

}  // namespace td
