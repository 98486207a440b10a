// SPDX-License-Identifier: GPL-3.0-or-later
// The names the host answers to. A request is served only when its Host
// names the host itself (one of this machine's addresses, its own name,
// localhost) on the port it listens on, and a browser's Origin is a page of
// such a name: a page of another name that its owner points at this
// machine cannot reach the game.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace td::net {

class OwnNames {
 public:
  // The names as they are written in a Host header (IPv6 addresses without
  // brackets), compared regardless of case; port is the host's.
  OwnNames(std::vector<std::string> names, std::uint16_t port);

  // A Host header: NAME[:PORT], the port 80 when none is given.
  bool host_field(std::string_view field) const;
  // An Origin header: http://NAME[:PORT] or https://NAME[:PORT].
  bool origin_field(std::string_view field) const;

 private:
  bool authority(std::string_view text, std::uint16_t default_port) const;
  std::vector<std::string> names_;
  std::uint16_t port_;
};

// This machine's names: every address of its network interfaces, its host
// name, and localhost.
std::vector<std::string> machine_names();

}  // namespace td::net
