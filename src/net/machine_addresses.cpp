// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/machine_addresses.hpp"

#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <optional>

#include "net/net_address.hpp"

namespace td::net {
namespace {

namespace ip = boost::asio::ip;

// The address of an interface, as text.
std::optional<std::string> address_of(const sockaddr* address) {
  // The system may list an interface that has no address at all, so the pointer must be tested
  // before its family is read.
  if (address == nullptr) return std::nullopt;
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    return ip::address_v4(ntohl(v4->sin_addr.s_addr)).to_string();
  }
  if (address->sa_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    ip::address_v6::bytes_type bytes{};
    // Only the sixteen address bytes are taken, already in the order address_v6 wants; the scope
    // id stays behind, so a link-local address comes out without its interface.
    std::copy(std::begin(v6->sin6_addr.s6_addr), std::end(v6->sin6_addr.s6_addr), bytes.begin());
    return ip::address_v6(bytes).to_string();
  }
  return std::nullopt;
}

// Those other machines reach first.
int reach_rank(const ip::address& address) {
  if (address.is_loopback()) return 2;
  return address.is_v4() ? 0 : 1;
}

}  // namespace

std::vector<std::string> machine_addresses() {
  std::vector<std::string> addresses;
  ifaddrs* interfaces = nullptr;
  // A failure gives an empty list, which join_addresses_for answers with a loopback address.
  if (::getifaddrs(&interfaces) != 0) return addresses;
  for (const ifaddrs* i = interfaces; i != nullptr; i = i->ifa_next) {
    if (const auto address = address_of(i->ifa_addr)) addresses.push_back(*address);
  }
  ::freeifaddrs(interfaces);
  return addresses;
}

std::vector<std::string> join_addresses_for(std::string_view bound, std::uint16_t port,
                                            const std::vector<std::string>& addresses) {
  boost::system::error_code error;
  const ip::address listened = ip::make_address(bound, error);
  // A name such as "localhost" does not parse as an address and is handed back with its port, just
  // like an address that stands for one interface.
  if (error || !listened.is_unspecified()) return {NetAddress{std::string(bound), port}.text()};
  std::vector<ip::address> taken;
  for (const std::string& text : addresses) {
    const ip::address address = ip::make_address(text, error);
    if (error || address.is_unspecified()) continue;
    if (listened.is_v4() && !address.is_v4()) continue;
    if (address.is_v6() && address.to_v6().is_link_local()) continue;
    if (std::find(taken.begin(), taken.end(), address) == taken.end()) taken.push_back(address);
  }
  // Stable, so addresses of the same rank keep the order in which they were given.
  std::stable_sort(taken.begin(), taken.end(), [](const ip::address& a, const ip::address& b) {
    return reach_rank(a) < reach_rank(b);
  });
  std::vector<std::string> joins;
  for (const ip::address& address : taken) {
    joins.push_back(NetAddress{address.to_string(), port}.text());
  }
  if (joins.empty())
    joins.push_back(NetAddress{listened.is_v4() ? "127.0.0.1" : "::1", port}.text());
  return joins;
}

}  // namespace td::net
