// SPDX-License-Identifier: GPL-3.0-or-later
// The secret a player's welcome gives it to claim its seat again after its
// connection is lost: 128 bits from the system's random source, as 32
// lower-case hex digits. It is never shown or logged, and never kept: a
// host keeps the token's SHA-256 digest, in memory and in the history it
// writes (the run's, or the table's), and checks a claim against that.
#pragma once

#include <string>
#include <string_view>

namespace td::net {

constexpr std::size_t seat_token_length = 32;

// Throws std::runtime_error when the system gives no random bytes.
std::string make_seat_token();

// The SHA-256 digest of a token, as 64 lower-case hex digits.
std::string seat_token_digest(std::string_view token);
// The digest of a seat kept in a history: histories written before seats
// were kept as digests hold the token itself, which is taken as given.
std::string kept_seat_digest(std::string_view kept);

// Whether a claimed token is the one of the seat's digest, in the same
// time whatever was claimed.
bool seat_token_matches(std::string_view digest, std::string_view claimed);

}  // namespace td::net
