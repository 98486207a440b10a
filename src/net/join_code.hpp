// SPDX-License-Identifier: GPL-3.0-or-later
// The join code that a host shows and its players type: eight characters
// from an alphabet without look-alikes (no 0/O, 1/I/L), shown in two groups
// of four ("K7WQ-3MZD"), about 40 bits from the system's random source.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace td::net {

constexpr std::string_view join_code_alphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
constexpr std::size_t join_code_length = 8;

// A fresh code, as it is shown; throws std::runtime_error when the system
// gives no random bytes.
std::string make_join_code();

// A code a host is told to keep (--code, or the one a continued game was
// hosted with), in the form it is shown; nothing when it is not a code of
// join_code_length characters of the alphabet.
std::optional<std::string> chosen_join_code(std::string_view typed);

// A code as typed (any case, with or without the dash and spaces) in the
// form it is compared in: its characters in upper case, nothing else.
std::string normalise_join_code(std::string_view typed);

// Whether the typed code is the host's. Takes the same time whatever the
// typed code is, so that its timing tells nothing of how near a guess came.
bool join_code_matches(std::string_view host_code, std::string_view typed);

}  // namespace td::net
