// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/own_names.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <optional>

#include "net/machine_addresses.hpp"

namespace td::net {
namespace {

// Decides whether a Host or Origin value names this host, by looking up its lowered name and port
// as a pair. The constructor and add_public fill the list of pairs; host_field and origin_field
// choose the scheme's default port, and authority splits the text and searches. Both sides pass
// through lower, which changes ASCII letters alone, whatever the locale. machine_names gathers
// local names in the bracketless form that authority compares.
std::string lower(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return lowered;
}

std::optional<std::uint16_t> port_number(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing text: "80x" parses as 80 but stops before the x.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > 65535) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

OwnNames::OwnNames(std::vector<std::string> names, std::uint16_t port) : port_(port) {
  for (const std::string& name : names) authorities_.push_back({lower(name), port});
}

void OwnNames::add_public(const PublicUrl& url) {
  const std::string name = lower(url.host.host);
  authorities_.push_back({name, url.host.port});
  authorities_.push_back({name, port_});
  if (url.host.port == (url.secure ? 443 : 80)) bare_public_ = name;
}

bool OwnNames::host_field(std::string_view field, bool secure) const {
  // A proxy may take https on 443 and pass the request on in plain: the bare name would then
  // default to port 80 and miss its 443 entry.
  if (!bare_public_.empty() && lower(field) == bare_public_) return true;
  return authority(field, secure ? 443 : 80);
}

bool OwnNames::origin_field(std::string_view field) const {
  for (const auto& [scheme, port] : {std::pair<std::string_view, std::uint16_t>{"http://", 80},
                                     std::pair<std::string_view, std::uint16_t>{"https://", 443}}) {
    if (field.size() > scheme.size() && lower(field.substr(0, scheme.size())) == scheme) {
      return authority(field.substr(scheme.size()), port);
    }
  }
  return false;
}

bool OwnNames::authority(std::string_view text, std::uint16_t default_port) const {
  std::string_view name = text;
  std::optional<std::uint16_t> port = default_port;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string_view::npos) return false;
    // "[::1]:8080" gives the name "::1" and port 8080; anything but a colon after the bracket is
    // refused.
    name = text.substr(1, close - 1);
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      port = port_number(rest.substr(1));
    }
  } else if (const auto colon = text.find(':'); colon != std::string_view::npos) {
    name = text.substr(0, colon);
    // A colon with no digits after it leaves no port, so "localhost:" is refused rather than given
    // the default.
    port = port_number(text.substr(colon + 1));
  }
  if (!port || name.empty()) return false;
  const std::string lowered = lower(name);
  return std::any_of(authorities_.begin(), authorities_.end(), [&](const Authority& own) {
    return own.port == *port && own.name == lowered;
  });
}

std::vector<std::string> machine_names() {
  std::vector<std::string> names = {"localhost", "127.0.0.1", "::1"};
  std::array<char, HOST_NAME_MAX + 1> host{};
  // The last byte is held back and stays zero, so a truncated name still ends.
  if (::gethostname(host.data(), host.size() - 1) == 0 && host.front() != '\0') {
    names.emplace_back(host.data());
  }
  for (std::string& address : machine_addresses()) names.push_back(std::move(address));
  // unique drops only neighbouring duplicates, so the sort must come first.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace td::net
