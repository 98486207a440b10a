// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/seat_token.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace td::net {

std::string make_seat_token() {
  std::array<std::uint8_t, seat_token_length / 2> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t read = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (read < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("no random bytes from the system for a seat (") +
                               std::strerror(errno) + ")");
    }
    got += static_cast<std::size_t>(read);
  }
  constexpr std::string_view hex = "0123456789abcdef";
  std::string token;
  for (const std::uint8_t byte : bytes) {
    token += hex[byte >> 4];
    token += hex[byte & 0xF];
  }
  return token;
}

bool seat_token_matches(std::string_view seat, std::string_view claimed) {
  unsigned difference = claimed.size() == seat.size() ? 0u : 1u;
  for (std::size_t i = 0; i < seat.size(); ++i) {
    const char claimed_char = i < claimed.size() ? claimed[i] : '\0';
    difference |= static_cast<unsigned>(static_cast<unsigned char>(claimed_char) ^
                                        static_cast<unsigned char>(seat[i]));
  }
  return difference == 0 && !seat.empty();
}

}  // namespace td::net
