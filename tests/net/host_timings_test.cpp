// SPDX-License-Identifier: GPL-3.0-or-later
// The host and a joined player inside the test, with short timings: what
// happens when the other side says nothing, how the host answers HTTP with
// the site's policy, and that a host goes cleanly with its connections open.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/together_words.hpp"
#include "net/counts_once.hpp"
#include "net/game_host.hpp"
#include "net/joined_game.hpp"
#include "net/net_support.hpp"

namespace td::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

net::HostSettings quick_host(const std::filesystem::path& site) {
  net::HostSettings settings;
  settings.address = {"127.0.0.1", 0};
  settings.site = site;
  settings.timings.hello = 200ms;
  settings.timings.refusal = 50ms;
  settings.timings.finish = 500ms;
  return settings;
}

// Every file of a browser build, each holding its own name.
std::filesystem::path fake_site(const TempDir& dir) {
  const std::filesystem::path site = dir.path() / "site";
  std::filesystem::create_directories(site / "icons");
  for (const char* name :
       {"index.html", "web_page.css", "web_page.js", "web_host.js", "web_join.js", "web_saves.js",
        "web_picture.js", "web_saved_games.js", "web_watch.js", "tickertape-duel-saves.js",
        "tickertape-duel-saves.wasm", "tickertape-duel.js", "tickertape-duel.wasm",
        "service-worker.js", "manifest.webmanifest", "icons/bull-180.png", "icons/bull-192.png",
        "icons/bull-512.png", "icons/bull-maskable-512.png"}) {
    dir.write("site/" + std::string(name), name);
  }
  return site;
}

std::string get(const std::string& address, const std::string& path) {
  RawConnection connection(address);
  connection.write("GET " + path + " HTTP/1.1\r\nHost: " + address +
                   "\r\nConnection: close\r\n\r\n");
  return connection.read_to_end();
}

// The value of a header in an HTTP response, if it has the header.
std::optional<std::string> header(const std::string& response, const std::string& name) {
  const std::string start = "\r\n" + name + ": ";
  const auto at = response.find(start);
  if (at == std::string::npos || at > response.find("\r\n\r\n")) return std::nullopt;
  const auto from = at + start.size();
  return response.substr(from, response.find("\r\n", from) - from);
}

TEST(HostTimings, SilentAndWrongPlayersAreTurnedAwayAfterTheShortTimesAndCounted) {
  TempDir dir;
  net::GameHost host(quick_host(dir.path() / "no-site"));
  {
    RawPlayer silent(host.address());         // says nothing at all
    RawConnection half_open(host.address());  // not even a request
    RawPlayer wrong(host.address());
    EXPECT_EQ(wrong.hello("AAAA-AAAA"), "refused no game here takes that code");
    EXPECT_FALSE(wrong.read().has_value());
    RawPlayer short_code(host.address());
    EXPECT_EQ(short_code.hello("ABC"), "refused no game here takes that code");
    EXPECT_FALSE(silent.read().has_value());
    EXPECT_EQ(half_open.read_to_end(), "");
  }
  // A connection that timed out is closed a moment before it is counted.
  const net::HostCounts counts =
      counts_once(host, [](const net::HostCounts& c) { return c.no_hello == 2; });
  EXPECT_EQ(counts.wrong_code, 2);
  EXPECT_EQ(counts.no_hello, 2);
  EXPECT_EQ(counts.joined, 0);
  EXPECT_NE(host_summary(counts).find("2 wrong code, 2 no hello in time, 0 no hello first"),
            std::string::npos)
      << host_summary(counts);
  // The host shows the wrong codes it has seen below its game.
  EXPECT_NE(hosting_status(host, 0, 0, "").find("; 2 wrong codes"), std::string::npos)
      << hosting_status(host, 0, 0, "");
}

TEST(HostTimings, TheClosingNoteCountsWhoWasTurnedAwayBeforeTheHello) {
  net::HostCounts counts;
  counts.full = 1;
  counts.too_often = 5;
  counts.address_full = 2;
  counts.given_up = 3;
  counts.code_too_soon = 4;
  EXPECT_NE(host_summary(counts).find("1 full, 5 too often from one address, "
                                      "2 too many from one address, 3 given up for room, "
                                      "4 too soon after wrong codes, 0 bad request"),
            std::string::npos)
      << host_summary(counts);
}

struct PolicyCase {
  const char* name;
  std::optional<std::string> file;  // the site's content-security-policy, if any
  std::optional<std::string> sent;  // the header the host sends, if any
};

void PrintTo(const PolicyCase& policy, std::ostream* out) { *out << policy.name; }

class SitePolicy : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(SitePolicy, EveryAnswerFromTheSiteCarriesItsPolicy) {
  TempDir dir;
  const std::filesystem::path site = fake_site(dir);
  if (GetParam().file) dir.write("site/content-security-policy", *GetParam().file);
  net::GameHost host(quick_host(site));
  for (const char* path : {"/join", "/web_page.js", "/icons/bull-192.png", "/", "/nothing-here"}) {
    const std::string response = get(host.address(), path);
    ASSERT_EQ(response.rfind("HTTP/1.1 ", 0), 0u) << path;
    EXPECT_EQ(header(response, "Content-Security-Policy"), GetParam().sent) << path;
  }
  EXPECT_NE(get(host.address(), "/join").find("\r\n\r\nindex.html"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Sites, SitePolicy,
    ::testing::Values(PolicyCase{"none", std::nullopt, std::nullopt},
                      PolicyCase{"one_line", "default-src 'self'\n", "default-src 'self'"},
                      PolicyCase{"blanks_around", "  \tscript-src 'self'; img-src 'self' \r\n",
                                 "script-src 'self'; img-src 'self'"},
                      PolicyCase{"first_line_only", "default-src 'none'\nX-Injected: yes\n",
                                 "default-src 'none'"},
                      PolicyCase{"empty", "\n", std::nullopt}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(HostTimings, AHostGoesCleanlyWithPlayersAndPagesConnected) {
  TempDir dir;
  std::optional<net::GameHost> host;
  host.emplace(quick_host(fake_site(dir)));
  const std::string address = host->address();
  RawPlayer joined(address);
  ASSERT_EQ(joined.hello(host->code()).rfind("welcome ", 0), 0u);
  RawPlayer before_hello(address);
  RawConnection page(address);  // a browser that has asked for nothing yet
  host.reset();                 // while all three are open
  EXPECT_FALSE(joined.read().has_value());
  EXPECT_FALSE(before_hello.read().has_value());
  EXPECT_EQ(page.read_to_end(), "");
}

// A host that takes the connection and then never welcomes the player: as
// a bare TCP listener, or one that opens the WebSocket and says nothing.
class MuteHost {
 public:
  explicit MuteHost(bool websocket) : websocket_(websocket) {
    acceptor_.open(tcp::v4());
    acceptor_.bind({asio::ip::make_address("127.0.0.1"), 0});
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
    thread_ = std::thread([this] { serve(); });
  }
  ~MuteHost() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  MuteHost(const MuteHost&) = delete;
  MuteHost& operator=(const MuteHost&) = delete;
  std::uint16_t port() const { return port_; }

 private:
  void serve() {
    tcp::socket socket(io_);
    beast::error_code error;
    acceptor_.accept(socket, error);
    if (error) return;
    beast::websocket::stream<tcp::socket> ws(std::move(socket));
    if (websocket_) ws.accept(error);
    // Says nothing until the test is over, or a minute at most.
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 60s, [this] { return done_; });
  }

  bool websocket_;
  asio::io_context io_;
  tcp::acceptor acceptor_{io_};
  std::uint16_t port_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  std::thread thread_;
};

class JoinDeadline : public ::testing::TestWithParam<bool> {};

TEST_P(JoinDeadline, AHostThatNeverWelcomesIsGivenUpAtTheJoinTime) {
  MuteHost mute(GetParam());
  net::JoinSettings settings;
  settings.host = {"127.0.0.1", mute.port()};
  settings.code = "ABCD-EFGH";
  settings.timings.join = 300ms;
  try {
    net::JoinedGame joined(settings);
    ADD_FAILURE() << "joined a host that said nothing";
  } catch (const net::NetError& error) {
    if (GetParam()) {
      EXPECT_EQ(error.failure().kind, net::NetFailure::Kind::not_welcomed) << error.what();
      EXPECT_EQ(failure_line(error.failure()), "127.0.0.1:" + std::to_string(mute.port()) +
                                                   " has not welcomed this player in time");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, JoinDeadline, ::testing::Values(false, true), [](const auto& test) {
  return std::string(test.param ? "websocket" : "bare_tcp");
});

}  // namespace
}  // namespace td::testing
