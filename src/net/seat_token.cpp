// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/seat_token.hpp"

#include <openssl/sha.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace td::net {
namespace {

template <std::size_t N>
std::string hex_of(const std::array<unsigned char, N>& bytes) {
  constexpr std::string_view hex = "0123456789abcdef";
  std::string text;
  for (const unsigned char byte : bytes) {
    // The high half goes first and a leading zero is kept, so 0x0A gives "0a" and 16 bytes always
    // make 32 digits.
    text += hex[byte >> 4];
    text += hex[byte & 0xF];
  }
  return text;
}

}  // namespace

std::string make_seat_token() {
  std::array<unsigned char, seat_token_length / 2> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    // The system may give fewer bytes than asked for, so each turn asks only for the rest, after
    // those already there.
    const ssize_t read = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (read < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("no random bytes from the system for a seat (") +
                               std::strerror(errno) + ")");
    }
    got += static_cast<std::size_t>(read);
  }
  return hex_of(bytes);
}

std::string seat_token_digest(std::string_view token) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  ::SHA256(reinterpret_cast<const unsigned char*>(token.data()), token.size(), digest.data());
  return hex_of(digest);
}

std::string kept_seat_digest(std::string_view kept) {
  // The length tells the two apart: a token has 32 digits, its digest 64. Any other length, even
  // none, passes through unchanged.
  return kept.size() == seat_token_length ? seat_token_digest(kept) : std::string(kept);
}

bool seat_token_matches(std::string_view digest, std::string_view claimed) {
  const std::string claimed_digest = seat_token_digest(claimed);
  unsigned difference = claimed_digest.size() == digest.size() ? 0u : 1u;
  // No early exit at the first wrong digit, which would let the time tell how much of the digest
  // agreed. Differences are only ever added, so unequal lengths stay a mismatch.
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const char claimed_char = i < claimed_digest.size() ? claimed_digest[i] : '\0';
    difference |= static_cast<unsigned>(static_cast<unsigned char>(claimed_char) ^
                                        static_cast<unsigned char>(digest[i]));
  }
  // An empty claim has a valid digest too, so it is turned down by itself.
  return difference == 0 && !digest.empty() && !claimed.empty();
}

}  // namespace td::net
