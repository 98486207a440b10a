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

// Where --join goes: HOST:PORT or ws://HOST:PORT in clear, or
// wss://HOST[:PORT] under TLS (the port 443 when none is given).
struct JoinAddress {
  NetAddress host;
  bool secure = false;
  // As the user would write it again: "HOST:PORT", "wss://HOST[:PORT]".
  std::string text() const;
};

// Where players reach a host behind a reverse proxy: http(s)://NAME[:PORT]
// (the scheme's own port when none is given).
struct PublicUrl {
  bool secure = true;  // https
  NetAddress host;
  // "https://NAME", with the port only when it is not the scheme's.
  std::string text() const;
  // What --join takes for it: "wss://NAME[:PORT]", "NAME:PORT".
  std::string join_text() const;
};

// [ADDR:]PORT; without an address, this machine only (127.0.0.1). Port 0
// lets the system choose one.
NetAddress parse_host_address(std::string_view text);
// HOST:PORT, the port from 1.
NetAddress parse_join_address(std::string_view text);
// HOST:PORT, ws://HOST:PORT or wss://HOST[:PORT], with or without a last "/".
JoinAddress parse_join_target(std::string_view text);
PublicUrl parse_public_url(std::string_view text);

}  // namespace td::net
