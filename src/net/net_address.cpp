// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/net_address.hpp"

#include <charconv>

#include "net/net_protocol.hpp"

namespace td::net {
namespace {

// Reads the port from text; whole is what the user typed, wanted only for the error's wording.
// Zero passes only with allow_zero.
std::uint16_t parse_port(std::string_view text, std::string_view whole, bool allow_zero) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is no digit, so "80x" is caught by the end check.
  // The upper bound must be tested before the cast below, which would turn 65536 into 0.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > 65535 ||
      (value == 0 && !allow_zero)) {
    throw AddressError("\"" + shown_text(whole) + "\": the port must be a number from " +
                       (allow_zero ? "0" : "1") + " to 65535");
  }
  return static_cast<std::uint16_t>(value);
}

// Checks length and characters only, not whether the name resolves or an address is well formed.
// The colon and the percent sign are let through for IPv6 addresses and their zones.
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
    // "[::1]" without a port fails here; "[::1]:8080" gives the host "::1" and the port "8080".
    // The port returned is a view into text, so it may be used only while the caller's text lives.
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      throw AddressError("\"" + shown_text(text) + "\": write an IPv6 address as [ADDR]:PORT");
    }
    return {std::string(text.substr(1, close - 1)), text.substr(close + 2)};
  }
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return {"", text};
  const std::string host(text.substr(0, colon));
  // In "::1:8080" the last colon leaves "::1" as the host. Such a text could be an address with or
  // without a port, so the brackets are demanded.
  if (host.find(':') != std::string::npos) {
    throw AddressError("\"" + shown_text(text) + "\": write an IPv6 address as [ADDR]:PORT");
  }
  return {host, text.substr(colon + 1)};
}

bool starts_with_lowered(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char c = text[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != prefix[i]) return false;
  }
  return true;
}

// Takes off one slash at most; a second one, or a path, stays in the text and fails the later
// checks.
std::string_view without_last_slash(std::string_view text) {
  if (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

// Without brackets, one colon anywhere counts as a port. A bare "::1" therefore goes on to
// parse_join_address, which asks for the brackets.
bool gives_port(std::string_view text) {
  const bool bracketed = !text.empty() && text.front() == '[';
  return bracketed ? text.find("]:") != std::string_view::npos
                   : text.find(':') != std::string_view::npos;
}

// HOST or HOST:PORT, the port the default when none is given.
NetAddress named_host(std::string_view text, std::string_view whole, std::uint16_t default_port) {
  const bool bracketed = !text.empty() && text.front() == '[';
  if (gives_port(text)) return parse_join_address(text);
  // The brackets come off because NetAddress holds an IPv6 host without them: "[::1]" becomes
  // "::1". An unclosed bracket stays and is refused as a host name.
  std::string host(bracketed && text.ends_with(']') ? text.substr(1, text.size() - 2) : text);
  if (!plain_host_name(host)) {
    throw AddressError("\"" + shown_text(whole) + "\": not a host name or address");
  }
  return {host, default_port};
}

}  // namespace

std::string JoinAddress::text() const {
  if (!secure) return host.text();
  if (host.port != 443) return "wss://" + host.text();
  // NetAddress::text() would add the port, so the short form puts the brackets round an IPv6 host
  // itself.
  return "wss://" + (host.host.find(':') != std::string::npos ? "[" + host.host + "]" : host.host);
}

std::string PublicUrl::text() const {
  const std::uint16_t usual = secure ? 443 : 80;
  const std::string scheme = secure ? "https://" : "http://";
  if (host.port != usual) return scheme + host.text();
  return scheme + (host.host.find(':') != std::string::npos ? "[" + host.host + "]" : host.host);
}

std::string PublicUrl::join_text() const { return JoinAddress{host, secure}.text(); }

std::string NetAddress::text() const {
  const std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return shown + ":" + std::to_string(port);
}

NetAddress parse_host_address(std::string_view text) {
  auto [host, port] = split(text);
  // An empty host has two causes: "8080" has no colon and means this machine, while ":8080" has
  // one and is refused rather than taken for every address.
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

JoinAddress parse_join_target(std::string_view text) {
  if (starts_with_lowered(text, "wss://")) {
    return {named_host(without_last_slash(text.substr(6)), text, 443), true};
  }
  if (starts_with_lowered(text, "ws://")) {
    const std::string_view host = without_last_slash(text.substr(5));
    // Tested before parsing, because split would take a lone name for the port and the error would
    // then complain of a missing host.
    if (!gives_port(host)) {
      throw AddressError("\"" + shown_text(text) + "\": give the port, as ws://HOST:PORT");
    }
    return {parse_join_address(host), false};
  }
  // Any other scheme is stopped here, so that its own colon is not read as the one before a port.
  if (text.find("://") != std::string_view::npos) {
    throw AddressError("\"" + shown_text(text) +
                       "\": give the host's address as HOST:PORT, ws://HOST:PORT or "
                       "wss://HOST[:PORT]");
  }
  return {parse_join_address(text), false};
}

PublicUrl parse_public_url(std::string_view text) {
  for (const bool secure : {true, false}) {
    const std::string_view scheme = secure ? "https://" : "http://";
    if (starts_with_lowered(text, scheme)) {
      return {secure,
              named_host(without_last_slash(text.substr(scheme.size())), text, secure ? 443 : 80)};
    }
  }
  throw AddressError("\"" + shown_text(text) +
                     "\": give the address players reach as https://NAME[:PORT]");
}

}  // namespace td::net
