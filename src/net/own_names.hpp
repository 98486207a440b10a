// SPDX-License-Identifier: GPL-3.0-or-later
// The names the host answers to. A request is served only when its Host
// names the host itself (one of this machine's addresses, its own name,
// localhost) on the port it listens on, and a browser's Origin is a page of
// such a name: a page of another name that its owner points at this
// machine cannot reach the game. Behind a reverse proxy, the public name
// that players reach the host by is one of its own as well.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/net_address.hpp"

namespace td::net {

class OwnNames {
 public:
  // The names as they are written in a Host header (IPv6 addresses without
  // brackets), compared regardless of case; port is the host's.
  OwnNames(std::vector<std::string> names, std::uint16_t port);

  // The name of the address players reach the host by through a proxy: on
  // the proxy's port, and on the host's own.
  void add_public(const PublicUrl& url);

  // A Host header: NAME[:PORT], the port 80 when none is given (443 on a
  // connection under TLS), or the public name alone when its address has
  // its scheme's port.
  bool host_field(std::string_view field, bool secure = false) const;
  // An Origin header: http://NAME[:PORT] or https://NAME[:PORT].
  bool origin_field(std::string_view field) const;

 private:
  struct Authority {
    std::string name;  // lowered
    std::uint16_t port;
  };
  bool authority(std::string_view text, std::uint16_t default_port) const;
  std::vector<Authority> authorities_;
  std::uint16_t port_;       // the host's own
  std::string bare_public_;  // the public name when its address needs no port; lowered
};

// This machine's names: every address of its network interfaces, its host
// name, and localhost.
std::vector<std::string> machine_names();

}  // namespace td::net
