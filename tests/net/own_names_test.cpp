// SPDX-License-Identifier: GPL-3.0-or-later
// The host serves only requests that name it: a Host of its own addresses
// or localhost on its port, and an Origin of a page of such a name. A page
// of another name pointed at this machine is refused and counted.
#include "net/own_names.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "net/counts_once.hpp"
#include "net/game_host.hpp"
#include "net/net_support.hpp"

namespace td::testing {
namespace {

using namespace std::chrono_literals;

struct NameCase {
  const char* field;
  bool host;    // taken as a Host header
  bool origin;  // taken as an Origin header
};

TEST(OwnNames, OnlyTheHostsOwnNamesOnItsPortPass) {
  const net::OwnNames names({"127.0.0.1", "192.168.7.5", "::1", "localhost", "Tabletop"}, 7801);
  const NameCase cases[] = {
      {"127.0.0.1:7801", true, false},
      {"localhost:7801", true, false},
      {"LOCALHOST:7801", true, false},
      {"tabletop:7801", true, false},
      {"192.168.7.5:7801", true, false},
      {"[::1]:7801", true, false},
      {"http://127.0.0.1:7801", false, true},
      {"https://localhost:7801", false, true},
      {"HTTP://Tabletop:7801", false, true},
      {"http://[::1]:7801", false, true},
      // Another name, even one that leads here; another port; none.
      {"evil.example:7801", false, false},
      {"http://evil.example:7801", false, false},
      {"127.0.0.1.evil.example:7801", false, false},
      {"localhost.:7801", false, false},
      {"127.0.0.1:7802", false, false},
      {"127.0.0.1", false, false},
      {"http://127.0.0.1", false, false},
      {"https://127.0.0.1", false, false},
      {"127.0.0.1:", false, false},
      {"127.0.0.1:07801x", false, false},
      {"127.0.0.1:99999", false, false},
      {"[::1]", false, false},
      {"[::1:7801", false, false},
      {"[::1]x7801", false, false},
      {"::1:7801", false, false},
      {":7801", false, false},
      {"", false, false},
      {"ws://127.0.0.1:7801", false, false},
      {"null", false, false},
      {"http://127.0.0.1:7801/", false, false},
      {"http://user@127.0.0.1:7801", false, false},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(names.host_field(c.field), c.host) << c.field;
    EXPECT_EQ(names.origin_field(c.field), c.origin) << c.field;
  }
  // The default ports of the schemes, where the host listens on them.
  EXPECT_TRUE(net::OwnNames({"localhost"}, 80).host_field("localhost"));
  EXPECT_TRUE(net::OwnNames({"localhost"}, 80).origin_field("http://localhost"));
  EXPECT_FALSE(net::OwnNames({"localhost"}, 80).origin_field("https://localhost"));
  EXPECT_TRUE(net::OwnNames({"localhost"}, 443).origin_field("https://localhost"));
}

TEST(OwnNames, UnderTlsAHostWithoutAPortIsOnTheSchemesPort) {
  const net::OwnNames names({"localhost"}, 443);
  EXPECT_TRUE(names.host_field("localhost", true));
  EXPECT_FALSE(names.host_field("localhost", false));
  EXPECT_TRUE(names.host_field("localhost:443", false));
  EXPECT_FALSE(net::OwnNames({"localhost"}, 80).host_field("localhost", true));
}

struct PublicCase {
  const char* url;    // --public-url
  const char* field;  // a Host or Origin header
  bool host;
  bool origin;
};

TEST(OwnNames, ThePublicNameOfAHostBehindAProxyIsOneOfItsOwn) {
  const PublicCase cases[] = {
      // The public name on the proxy's port, with or without it when it is
      // the scheme's, and on the host's own port.
      {"https://game.example", "game.example", true, false},
      {"https://game.example", "Game.Example:443", true, false},
      {"https://game.example", "game.example:7801", true, false},
      {"https://game.example", "https://game.example", false, true},
      {"https://game.example", "https://game.example:443", false, true},
      {"https://game.example/", "https://game.example", false, true},
      {"https://game.example:8443", "game.example:8443", true, false},
      {"https://game.example:8443", "https://game.example:8443", false, true},
      {"http://game.example", "game.example", true, false},
      {"http://game.example", "http://game.example", false, true},
      // Not on another port, nor by another scheme's default; the machine's
      // own names not on the proxy's port; other names as ever.
      {"https://game.example:8443", "game.example", false, false},
      {"https://game.example:8443", "https://game.example", false, false},
      {"https://game.example", "http://game.example", false, false},
      {"https://game.example", "game.example:80", false, false},
      {"https://game.example", "localhost:443", false, false},
      {"https://game.example", "https://localhost", false, false},
      {"https://game.example", "evil.example", false, false},
      {"https://game.example", "https://evil.example", false, false},
      {"https://game.example", "game.example.evil.example", false, false},
      {"https://game.example", "https://game.example.evil.example", false, false},
  };
  for (const PublicCase& c : cases) {
    net::OwnNames names({"localhost", "127.0.0.1"}, 7801);
    names.add_public(net::parse_public_url(c.url));
    EXPECT_EQ(names.host_field(c.field), c.host) << c.url << " " << c.field;
    EXPECT_EQ(names.origin_field(c.field), c.origin) << c.url << " " << c.field;
  }
}

TEST(OwnNames, TheMachinesNamesHoldLoopbackAndLocalhost) {
  const std::vector<std::string> names = net::machine_names();
  for (const char* name : {"localhost", "127.0.0.1"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
  EXPECT_EQ(std::find(names.begin(), names.end(), "0.0.0.0"), names.end());
}

struct RequestCase {
  const char* name;
  std::string host;    // the Host header, "PORT" replaced by the host's port; none when empty
  std::string origin;  // the Origin header, the same; none when empty
  bool upgrade;        // a WebSocket to /play, or a GET of /
  std::string status;  // the answer's status code
};

std::string with_port(std::string text, const std::string& port) {
  const auto at = text.find("PORT");
  if (at != std::string::npos) text.replace(at, 4, port);
  return text;
}

std::string request(const RequestCase& c, const std::string& port) {
  std::string text = std::string(c.upgrade ? "GET /play" : "GET /") + " HTTP/1.1\r\n";
  if (!c.host.empty()) text += "Host: " + with_port(c.host, port) + "\r\n";
  if (!c.origin.empty()) text += "Origin: " + with_port(c.origin, port) + "\r\n";
  if (c.upgrade) {
    text +=
        "Upgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
  } else {
    text += "Connection: close\r\n";
  }
  return text + "\r\n";
}

TEST(OwnNames, AHostOnLoopbackRefusesRequestsForOtherNamesAndCountsThem) {
  TempDir dir;
  net::HostSettings settings;
  settings.address = {"127.0.0.1", 0};
  settings.site = dir.path() / "no-site";
  settings.timings.hello = 200ms;
  settings.timings.finish = 500ms;
  net::GameHost host(settings);
  const std::string address = host.address();
  const std::string port = address.substr(address.rfind(':') + 1);
  const RequestCase cases[] = {
      {"page_by_address", "127.0.0.1:PORT", "", false, "303"},
      {"page_by_localhost", "localhost:PORT", "", false, "303"},
      {"page_with_own_origin", "127.0.0.1:PORT", "http://localhost:PORT", false, "303"},
      {"player_by_address", "127.0.0.1:PORT", "", true, "101"},
      {"browser_by_address", "127.0.0.1:PORT", "http://127.0.0.1:PORT", true, "101"},
      {"browser_over_https", "localhost:PORT", "https://localhost:PORT", true, "101"},
      // A name that leads here but is not the host's: refused as a host.
      {"rebound_page", "evil.example:PORT", "", false, "403"},
      {"rebound_browser", "evil.example:PORT", "http://evil.example:PORT", true, "403"},
      {"other_port", "127.0.0.1:1", "", false, "403"},
      {"no_host", "", "", false, "403"},
      // The host's own name, asked by a page of another: refused as a page.
      {"foreign_browser", "127.0.0.1:PORT", "http://evil.example:PORT", true, "403"},
      {"foreign_page", "127.0.0.1:PORT", "http://evil.example", false, "403"},
      {"opaque_origin", "127.0.0.1:PORT", "null", true, "403"},
  };
  for (const RequestCase& c : cases) {
    RawConnection connection(address);
    connection.write(request(c, port));
    const std::string answer = connection.read_to_end();
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 " + c.status) << c.name << ": " << answer;
  }
  // Four refused by Host, three by Origin.
  const net::HostCounts counts = counts_once(
      host, [](const net::HostCounts& c) { return c.foreign_host >= 4 && c.foreign_page >= 3; });
  EXPECT_EQ(counts.foreign_host, 4);
  EXPECT_EQ(counts.foreign_page, 3);
}

TEST(OwnNames, AHostBehindAProxyAnswersToItsPublicNameAndNoOtherMore) {
  TempDir dir;
  net::HostSettings settings;
  settings.address = {"127.0.0.1", 0};
  settings.site = dir.path() / "no-site";
  settings.public_url = net::parse_public_url("https://game.example");
  settings.timings.hello = 200ms;
  settings.timings.finish = 500ms;
  net::GameHost host(settings);
  const std::string address = host.address();
  const std::string port = address.substr(address.rfind(':') + 1);
  const RequestCase cases[] = {
      {"page_by_public_name", "game.example", "", false, "303"},
      {"browser_by_public_name", "game.example", "https://game.example", true, "101"},
      {"browser_by_proxy_port", "game.example:443", "https://game.example:443", true, "101"},
      {"player_by_address", "127.0.0.1:PORT", "", true, "101"},
      {"rebound_browser", "evil.example", "https://evil.example", true, "403"},
      {"public_name_in_clear_page", "game.example", "http://game.example", true, "403"},
      {"foreign_browser", "game.example", "https://evil.example", true, "403"},
  };
  for (const RequestCase& c : cases) {
    RawConnection connection(address);
    connection.write(request(c, port));
    const std::string answer = connection.read_to_end();
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 " + c.status) << c.name << ": " << answer;
  }
}

}  // namespace
}  // namespace td::testing
