// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/net_address.hpp"

#include <charconv>

#include "net/net_protocol.hpp"

namespace td::net {
namespace {

std::uint16_t parse_port(std::string_view text, std::string_view whole, bool allow_zero) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > 65535 ||
      (value == 0 && !allow_zero)) {
    throw AddressError("\"" + shown_text(whole) + "\": the port must be a number from " +
                       (allow_zero ? "0" : "1") + " to 65535");
  }
  return static_cast<std::uint16_t>(value);
}

bool plain_host_name(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  for (const char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == ':' || c == '%' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Splits HOST:PORT, with [v6]:PORT for an IPv6 address.
std::pair<std::string, std::string_view> split(std::string_view text) {
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      throw AddressError("\"" + shown_text(text) + "\": write an IPv6 address as [ADDR]:PORT");
    }
    return {std::string(text.substr(1, close - 1)), text.substr(close + 2)};
  }
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return {"", text};
  const std::string host(text.substr(0, colon));
  if (host.find(':') != std::string::npos) {
    throw AddressError("\"" + shown_text(text) + "\": write an IPv6 address as [ADDR]:PORT");
  }
  return {host, text.substr(colon + 1)};
}

}  // namespace

std::string NetAddress::text() const {
  const std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return shown + ":" + std::to_string(port);
}

NetAddress parse_host_address(std::string_view text) {
  auto [host, port] = split(text);
  if (text.find(':') != std::string_view::npos && host.empty()) {
    throw AddressError("\"" + shown_text(text) + "\": give an address before the colon, or none");
  }
  if (host.empty()) host = "127.0.0.1";
  if (!plain_host_name(host)) {
    throw AddressError("\"" + shown_text(text) + "\": not an address to listen on");
  }
  return {host, parse_port(port, text, true)};
}

NetAddress parse_join_address(std::string_view text) {
  auto [host, port] = split(text);
  if (host.empty()) {
    throw AddressError("\"" + shown_text(text) + "\": give the host's address as HOST:PORT");
  }
  if (!plain_host_name(host)) {
    throw AddressError("\"" + shown_text(text) + "\": not a host name or address");
  }
  return {host, parse_port(port, text, false)};
}

}  // namespace td::net
