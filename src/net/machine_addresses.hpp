// SPDX-License-Identifier: GPL-3.0-or-later
// This machine's addresses: what a host bound to all of them (0.0.0.0, ::)
// tells its players to join at.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace td::net {

// The addresses of this machine's network interfaces, as text ("10.1.2.3",
// "fe80::1"), loopback included.
std::vector<std::string> machine_addresses();

// Where players join a host listening on bound:port, as HOST:PORT: bound
// itself, or, when it is every address (0.0.0.0 for IPv4, :: for both),
// those of the addresses given that it takes, those other machines can
// reach first (IPv4, then IPv6, then loopback); link-local IPv6 addresses,
// which need their interface named, are left out.
std::vector<std::string> join_addresses_for(std::string_view bound, std::uint16_t port,
                                            const std::vector<std::string>& addresses);

}  // namespace td::net
