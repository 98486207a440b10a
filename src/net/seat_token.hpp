// SPDX-License-Identifier: GPL-3.0-or-later
// The secret a player's welcome gives it to claim its seat again after its
// connection is lost: 128 bits from the system's random source, as 32
// lower-case hex digits. It is never shown or logged; the run's history,
// the user's own file, keeps it for a host that continues the game.
#pragma once

#include <string>
#include <string_view>

namespace td::net {

constexpr std::size_t seat_token_length = 32;

// Throws std::runtime_error when the system gives no random bytes.
std::string make_seat_token();

// Whether a claimed token is the seat's, in the same time whatever was
// claimed.
bool seat_token_matches(std::string_view seat, std::string_view claimed);

}  // namespace td::net
