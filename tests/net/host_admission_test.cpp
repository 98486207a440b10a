// SPDX-License-Identifier: GPL-3.0-or-later
// Who the host lets in before the hello, with small limits and short
// times: requests that come a byte at a time or not at all are closed at
// their deadline, one address holds only its share of the places while
// another gets in, the longest waiting connection makes room, and wrong
// codes from one address are slowed without keeping out the right code.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/counts_once.hpp"
#include "net/game_host.hpp"
#include "net/net_support.hpp"

namespace td::testing {
namespace {

// A new player's welcome: no keys of the game yet, then its seat.
bool welcomed(const std::string& answer) { return answer.rfind("welcome 0 ", 0) == 0; }

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

net::HostSettings admitting_host() {
  net::HostSettings settings;
  settings.address = {"127.0.0.1", 0};
  settings.site = "/nonexistent-site";
  settings.timings.hello = 30s;
  settings.timings.keep_alive = 30s;
  settings.timings.refusal = 10ms;
  settings.timings.finish = 500ms;
  return settings;
}

std::string request(const std::string& address, bool keep_alive = true) {
  return "GET /join HTTP/1.1\r\nHost: " + address +
         "\r\nConnection: " + (keep_alive ? "keep-alive" : "close") + "\r\n\r\n";
}

// Whether the host closes the connection within the time, reading (and
// keeping) whatever it sends until then.
bool closed_within(RawConnection& connection, Clock::duration time, std::string* got = nullptr) {
  const auto until = Clock::now() + time;
  pollfd fd{connection.socket().native_handle(), POLLIN, 0};
  char bytes[4096];
  while (Clock::now() < until) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    boost::system::error_code error;
    const std::size_t read = connection.socket().read_some(boost::asio::buffer(bytes), error);
    if (error) return true;
    if (got) got->append(bytes, read);
  }
  return false;
}

struct SlowCase {
  const char* name;
  std::size_t bytes_at_once;  // sent every 50 ms
};

void PrintTo(const SlowCase& slow, std::ostream* out) { *out << slow.name; }

class SlowRequest : public ::testing::TestWithParam<SlowCase> {};

TEST_P(SlowRequest, AHeaderThatDoesNotComeWholeByTheDeadlineIsClosedThen) {
  net::HostSettings settings = admitting_host();
  settings.timings.hello = 400ms;
  net::GameHost host(settings);
  // Long enough to take a minute at this pace: it is never finished.
  const std::string header = "GET /join HTTP/1.1\r\nHost: " + host.address() + "\r\n" +
                             std::string(1200 / GetParam().bytes_at_once, 'x') + ": y\r\n";
  std::string slow_request;
  while (slow_request.size() < 1200) slow_request += header;
  RawConnection slow(host.address());
  std::size_t sent = 0;
  bool closed = false;
  while (!closed && sent < slow_request.size()) {
    const std::size_t now = std::min(GetParam().bytes_at_once, slow_request.size() - sent);
    boost::system::error_code error;
    boost::asio::write(slow.socket(), boost::asio::buffer(slow_request.data() + sent, now), error);
    if (error) break;
    sent += now;
    closed = closed_within(slow, 50ms);
  }
  EXPECT_TRUE(closed || sent < slow_request.size()) << "sent all " << sent << " bytes";
  const net::HostCounts counts =
      counts_once(host, [](const net::HostCounts& c) { return c.no_hello == 1; });
  EXPECT_EQ(counts.no_hello, 1);
  EXPECT_EQ(counts.bad_requests, 0);
  // A request that comes whole is answered as ever.
  RawConnection whole(host.address());
  whole.write(request(host.address(), false));
  EXPECT_EQ(whole.read_to_end().rfind("HTTP/1.1 503", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Paces, SlowRequest,
                         ::testing::Values(SlowCase{"a_byte_at_a_time", 1},
                                           SlowCase{"a_line_at_a_time", 24}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(HostAdmission, AKeepAliveConnectionLeftIdleIsClosedSoonAfterItsAnswers) {
  net::HostSettings settings = admitting_host();
  settings.timings.keep_alive = 300ms;
  net::GameHost host(settings);
  RawConnection browser(host.address());
  // Two requests at once, both answered on the one connection; then it is
  // left idle, long before the hello's deadline.
  browser.write(request(host.address()) + request(host.address()));
  std::string answers;
  EXPECT_TRUE(closed_within(browser, 10s, &answers));
  std::size_t answered = 0;
  for (auto at = answers.find("HTTP/1.1 503"); at != std::string::npos;
       at = answers.find("HTTP/1.1 503", at + 1)) {
    ++answered;
  }
  EXPECT_EQ(answered, 2u) << answers;
  EXPECT_EQ(host.counts().no_hello, 0);
}

TEST(HostAdmission, OneAddressHoldsOnlyItsShareOfThePlacesWhileAnotherGetsIn) {
  net::HostSettings settings = admitting_host();
  settings.limits.waiting_per_address = 3;
  net::GameHost host(settings);
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<RawConnection>(host.address(), "127.0.0.2"));
  }
  RawConnection one_too_many(host.address(), "127.0.0.2");
  std::string got;
  EXPECT_TRUE(closed_within(one_too_many, 10s, &got));
  EXPECT_EQ(got, "");
  EXPECT_EQ(
      counts_once(host, [](const net::HostCounts& c) { return c.address_full == 1; }).address_full,
      1);
  RawPlayer other(host.address(), "127.0.0.3");
  EXPECT_TRUE(welcomed(other.hello(host.code())));
  // One of the address's connections closed, the address has room again
  // (once the host has seen it close).
  held.pop_back();
  bool answered = false;
  for (int attempt = 0; attempt < 200 && !answered; ++attempt) {
    RawConnection again(host.address(), "127.0.0.2");
    again.write(request(host.address(), false));
    std::string answer;
    closed_within(again, 10s, &answer);
    answered = answer.rfind("HTTP/1.1 503", 0) == 0;
  }
  EXPECT_TRUE(answered);
}

TEST(HostAdmission, WhenEveryWaitingPlaceIsHeldTheOldestOfTheBusiestAddressMakesRoom) {
  net::HostSettings settings = admitting_host();
  settings.limits.waiting = 4;
  settings.limits.waiting_per_address = 2;
  net::GameHost host(settings);
  std::vector<std::unique_ptr<RawConnection>> held;
  for (const char* from : {"127.0.0.2", "127.0.0.2", "127.0.0.3", "127.0.0.3"}) {
    held.push_back(std::make_unique<RawConnection>(host.address(), from));
  }
  RawPlayer honest(host.address(), "127.0.0.4");
  EXPECT_TRUE(welcomed(honest.hello(host.code())));
  EXPECT_TRUE(closed_within(*held.front(), 10s));
  const net::HostCounts counts = host.counts();
  EXPECT_EQ(counts.given_up, 1);
  EXPECT_EQ(counts.full, 0);
  EXPECT_EQ(counts.joined, 1);
}

struct CodeTry {
  const char* from;
  bool right_code;
  const char* answer;  // how the host's answer begins
};

TEST(HostAdmission, WrongCodesFromOneAddressAreSlowedAndNotFromAnother) {
  net::HostSettings settings = admitting_host();
  settings.code_tries.free_tries = 2;
  settings.code_tries.first_wait = 60s;
  net::GameHost host(settings);
  const CodeTry tries[] = {
      {"127.0.0.2", false, "refused no game here takes that code"},
      {"127.0.0.2", false, "refused no game here takes that code"},
      {"127.0.0.2", false, "refused too many wrong codes from this address; try again in 60 s"},
      {"127.0.0.2", true, "refused too many wrong codes from this address"},
      {"127.0.0.3", false, "refused no game here takes that code"},
      {"127.0.0.3", true, "welcome 0"},
      {"127.0.0.4", true, "welcome 0"},
  };
  for (const CodeTry& code_try : tries) {
    RawPlayer player(host.address(), code_try.from);
    const std::string answer = player.hello(code_try.right_code ? host.code() : "AAAA-AAAA");
    EXPECT_EQ(answer.rfind(code_try.answer, 0), 0u) << code_try.from << ": " << answer;
  }
  const net::HostCounts counts = host.counts();
  EXPECT_EQ(counts.wrong_code, 3);
  EXPECT_EQ(counts.code_too_soon, 2);
  EXPECT_EQ(counts.joined, 2);
}

TEST(HostAdmission, AfterItsWaitASlowedAddressHasTheRightCodeTaken) {
  net::HostSettings settings = admitting_host();
  settings.code_tries.free_tries = 1;
  settings.code_tries.first_wait = 2s;
  settings.limits.arrivals_burst = 1000;  // however often it tries
  net::GameHost host(settings);
  RawPlayer wrong(host.address(), "127.0.0.2");
  ASSERT_EQ(wrong.hello("AAAA-AAAA"), "refused no game here takes that code");
  // Tried again and again, the right code is taken once the wait is over;
  // tries too soon do not make the wait longer.
  std::string answer;
  const auto until = Clock::now() + 10s;
  for (int attempt = 0; attempt < 500 && Clock::now() < until; ++attempt) {
    RawPlayer again(host.address(), "127.0.0.2");
    answer = again.hello(host.code());
    if (answer.rfind("welcome ", 0) == 0) break;
    ASSERT_EQ(answer.rfind("refused too many wrong codes from this address", 0), 0u) << answer;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(welcomed(answer)) << answer;
  EXPECT_GE(host.counts().code_too_soon, 1);
}

// A proxy in front of the host: everyone comes from its address, so it
// opens more connections than any one address may, and a wrong code counts
// against the client it names.
TEST(HostAdmission, ThroughAProxyOneClientsWrongCodesSlowOnlyThatClient) {
  net::HostSettings settings = admitting_host();
  settings.limits.waiting_per_address = 2;
  settings.limits.arrivals_burst = 2;
  settings.limits.arrivals_per_second = 0;
  settings.limits.proxies = {"127.0.0.2"};
  settings.code_tries.free_tries = 1;
  settings.code_tries.first_wait = 60s;
  net::GameHost host(settings);
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<RawConnection>(host.address(), "127.0.0.2"));
  }
  const CodeTry tries[] = {
      {"192.0.2.7", false, "refused no game here takes that code"},
      {"192.0.2.7", true, "refused too many wrong codes from this address"},
      {"192.0.2.8", true, "welcome 0"},
  };
  for (const CodeTry& code_try : tries) {
    RawPlayer player(host.address(), "127.0.0.2", code_try.from);
    const std::string answer = player.hello(code_try.right_code ? host.code() : "AAAA-AAAA");
    EXPECT_EQ(answer.rfind(code_try.answer, 0), 0u) << code_try.from << ": " << answer;
  }
  const net::HostCounts counts = host.counts();
  EXPECT_EQ(counts.too_often + counts.address_full, 0);
  EXPECT_EQ(counts.joined, 1);
}

}  // namespace
}  // namespace td::testing
