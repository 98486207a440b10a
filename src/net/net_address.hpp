// SPDX-License-Identifier: GPL-3.0-or-later
// The addresses of --host [ADDR:]PORT and --join HOST:PORT.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace td::net {

struct NetAddress {
  std::string host;  // a name or an IP address; IPv6 without its brackets
  std::uint16_t port = 0;
  // "host:port", with brackets round an IPv6 address.
  std::string text() const;
};

// A bad address; what() says what is wrong in one line.
class AddressError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// [ADDR:]PORT; without an address, this machine only (127.0.0.1). Port 0
// lets the system choose one.
NetAddress parse_host_address(std::string_view text);
// HOST:PORT, the port from 1.
NetAddress parse_join_address(std::string_view text);

}  // namespace td::net
