// SPDX-License-Identifier: GPL-3.0-or-later
// The host's count of connections waiting to say hello, and of wrong codes
// by address, as values: who is taken, who is turned away, who makes room,
// and how long an address of wrong codes waits.
#include "net/admission.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "net/code_tries.hpp"

namespace td::net {
namespace {

using namespace std::chrono_literals;
using Kind = Admission::Verdict::Kind;

HostLimits small_limits() {
  HostLimits limits;
  limits.connections = 10;
  limits.waiting = 4;
  limits.waiting_per_address = 2;
  return limits;
}

TEST(Admission, OneAddressMayHoldOnlyItsShareWhileOthersAreTaken) {
  Admission admission(small_limits());
  const auto now = Admission::Clock::time_point{} + 1000s;
  EXPECT_EQ(admission.arrive("10.0.0.1", 0, now).kind, Kind::taken);
  EXPECT_EQ(admission.arrive("10.0.0.1", 1, now).kind, Kind::taken);
  EXPECT_EQ(admission.arrive("10.0.0.1", 2, now).kind, Kind::address_full);
  EXPECT_EQ(admission.arrive("10.0.0.2", 2, now).kind, Kind::taken);
  EXPECT_EQ(admission.waiting_from("10.0.0.1"), 2);
  EXPECT_EQ(admission.waiting(), 3);
}

TEST(Admission, AConnectionThatSaidHelloOrClosedGivesItsAddressRoomAgain) {
  Admission admission(small_limits());
  const auto now = Admission::Clock::time_point{} + 1000s;
  const Admission::Ticket first = admission.arrive("10.0.0.1", 0, now).ticket;
  admission.arrive("10.0.0.1", 1, now);
  ASSERT_EQ(admission.arrive("10.0.0.1", 2, now).kind, Kind::address_full);
  admission.done(first);
  admission.done(first);  // once only, however often it is said
  EXPECT_EQ(admission.waiting_from("10.0.0.1"), 1);
  EXPECT_EQ(admission.arrive("10.0.0.1", 1, now).kind, Kind::taken);
  EXPECT_EQ(admission.arrive("10.0.0.1", 2, now).kind, Kind::address_full);
}

// A browser holds its idle keep-alives open; at its share, its address
// makes room from those, so that a few pages from one machine (or from
// behind one router) load, but never from a connection still to be
// answered, nor from another address's.
TEST(Admission, AnAddressAtItsShareMakesRoomFromItsOwnAnsweredConnections) {
  Admission admission(small_limits());
  const auto now = Admission::Clock::time_point{} + 1000s;
  using Progress = Admission::Progress;
  const Admission::Ticket other = admission.arrive("10.0.0.2", 0, now).ticket;
  admission.progressed(other, Progress::answered);
  admission.arrive("10.0.0.1", 1, now);  // still asking
  const Admission::Ticket answered = admission.arrive("10.0.0.1", 2, now).ticket;
  admission.progressed(answered, Progress::answered);
  const auto verdict = admission.arrive("10.0.0.1", 3, now);
  EXPECT_EQ(verdict.kind, Kind::taken);
  ASSERT_TRUE(verdict.give_up);
  EXPECT_EQ(*verdict.give_up, answered);
  EXPECT_EQ(admission.waiting_from("10.0.0.1"), 2);
  EXPECT_EQ(admission.waiting(), 3);
  // Left with one asking and one upgraded, the address has nothing to give.
  admission.progressed(verdict.ticket, Progress::upgraded);
  const auto full = admission.arrive("10.0.0.1", 3, now);
  EXPECT_EQ(full.kind, Kind::address_full);
  EXPECT_FALSE(full.give_up);
  EXPECT_EQ(admission.waiting_from("10.0.0.1"), 2);
}

struct RoomCase {
  const char* name;
  std::vector<std::string> waiting;  // in the order they came
  std::size_t given_up;              // which of them makes room
};

void PrintTo(const RoomCase& room, std::ostream* out) { *out << room.name; }

class AdmissionRoom : public ::testing::TestWithParam<RoomCase> {};

TEST_P(AdmissionRoom, WhenAllAreWaitingTheOldestOfTheBusiestAddressMakesRoom) {
  Admission admission(small_limits());
  const auto now = Admission::Clock::time_point{} + 1000s;
  std::vector<Admission::Ticket> tickets;
  for (const std::string& address : GetParam().waiting) {
    const auto verdict = admission.arrive(address, admission.waiting(), now);
    ASSERT_EQ(verdict.kind, Kind::taken) << address;
    ASSERT_FALSE(verdict.give_up) << address;
    tickets.push_back(verdict.ticket);
  }
  const auto verdict = admission.arrive("10.0.0.9", admission.waiting(), now);
  EXPECT_EQ(verdict.kind, Kind::taken);
  ASSERT_TRUE(verdict.give_up);
  EXPECT_EQ(*verdict.give_up, tickets[GetParam().given_up]);
  EXPECT_EQ(admission.waiting(), 4);
  EXPECT_EQ(admission.waiting_from("10.0.0.9"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Waiting, AdmissionRoom,
    ::testing::Values(
        RoomCase{"each_its_own_address", {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"}, 0},
        RoomCase{"one_address_with_two", {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.2"}, 1},
        RoomCase{"two_addresses_with_two", {"10.0.0.1", "10.0.0.2", "10.0.0.2", "10.0.0.1"}, 0}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Admission, ThoseThatHaveComeLeastFarMakeRoomFirst) {
  Admission admission(small_limits());
  const auto now = Admission::Clock::time_point{} + 1000s;
  using Progress = Admission::Progress;
  // Oldest first: a joiner whose upgrade is in, a page being loaded, and
  // two connections from one address that have asked for nothing.
  const Admission::Ticket joiner = admission.arrive("10.0.0.1", 0, now).ticket;
  const Admission::Ticket page = admission.arrive("10.0.0.2", 1, now).ticket;
  const Admission::Ticket silent = admission.arrive("10.0.0.3", 2, now).ticket;
  const Admission::Ticket also_silent = admission.arrive("10.0.0.3", 3, now).ticket;
  admission.progressed(joiner, Progress::upgraded);
  admission.progressed(page, Progress::answered);
  admission.progressed(page, Progress::nothing_asked);  // progress is never undone
  const Admission::Ticket expected[] = {silent, also_silent, page, joiner};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const Admission::Ticket ticket = expected[i];
    const auto verdict = admission.arrive("10.0.1." + std::to_string(i), admission.waiting(), now);
    ASSERT_TRUE(verdict.give_up);
    EXPECT_EQ(*verdict.give_up, ticket);
    admission.progressed(verdict.ticket, Progress::upgraded);
  }
}

TEST(Admission, WithEveryPlaceHeldBySeatedPlayersNoneIsGivenUpAndTheNewcomerIsTurnedAway) {
  Admission admission(small_limits());
  const auto now = Admission::Clock::time_point{} + 1000s;
  const auto verdict = admission.arrive("10.0.0.1", 10, now);  // ten seated, nobody waiting
  EXPECT_EQ(verdict.kind, Kind::full);
  EXPECT_FALSE(verdict.give_up);
  EXPECT_EQ(admission.waiting(), 0);
}

TEST(Admission, AnAddressOpeningConnectionsTooOftenIsTurnedAwayWhileOthersAreTaken) {
  HostLimits limits = small_limits();
  limits.arrivals_burst = 3;
  limits.arrivals_per_second = 2;
  Admission admission(limits);
  const auto now = Admission::Clock::time_point{} + 1000s;
  // Each closes at once: only the arrivals count.
  const auto arrive_and_close = [&admission](const char* address, Admission::Clock::time_point at) {
    const auto verdict = admission.arrive(address, 0, at);
    if (verdict.kind == Kind::taken) admission.done(verdict.ticket);
    return verdict.kind;
  };
  for (int i = 0; i < 3; ++i) EXPECT_EQ(arrive_and_close("10.0.0.1", now), Kind::taken) << i;
  EXPECT_EQ(arrive_and_close("10.0.0.1", now), Kind::too_often);
  EXPECT_EQ(arrive_and_close("10.0.0.2", now), Kind::taken);
  EXPECT_EQ(arrive_and_close("10.0.0.1", now + 400ms), Kind::too_often);
  EXPECT_EQ(arrive_and_close("10.0.0.1", now + 500ms), Kind::taken);
  EXPECT_EQ(arrive_and_close("10.0.0.1", now + 500ms), Kind::too_often);
  // A long quiet gives it its whole burst again, and no more.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(arrive_and_close("10.0.0.1", now + 100s), Kind::taken) << i;
  }
  EXPECT_EQ(arrive_and_close("10.0.0.1", now + 100s), Kind::too_often);
}

struct AddressCase {
  const char* given;
  const char* counted;
};

TEST(Admission, AddressesAreCountedByMachineOrIpv6Network) {
  const AddressCase cases[] = {
      {"127.0.0.2", "127.0.0.2"},
      {"::ffff:192.0.2.7", "192.0.2.7"},
      {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
      {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
      {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
      {"::1", "::/64"},
      {"not an address", "not an address"},
  };
  for (const AddressCase& c : cases) EXPECT_EQ(counted_address(c.given), c.counted) << c.given;
}

TEST(Admission, AProxysAddressHasNoLimitOfOneAddressButTheHostsLimitsHold) {
  HostLimits limits = small_limits();
  limits.arrivals_burst = 1;
  limits.arrivals_per_second = 0;
  limits.proxies = {"127.0.0.1"};
  Admission admission(limits);
  const auto now = Admission::Clock::time_point{} + 1000s;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(admission.arrive("127.0.0.1", i, now).kind, Kind::taken);
  EXPECT_EQ(admission.waiting_from("127.0.0.1"), 4);
  // Every waiting place is the proxy's: the oldest of them makes room.
  const Admission::Verdict fifth = admission.arrive("127.0.0.1", 4, now);
  EXPECT_EQ(fifth.kind, Kind::taken);
  EXPECT_EQ(fifth.give_up, Admission::Ticket{1});
  // Any other address is still held to its own.
  EXPECT_EQ(admission.arrive("10.0.0.1", 4, now).kind, Kind::taken);
  EXPECT_EQ(admission.arrive("10.0.0.1", 4, now).kind, Kind::too_often);
}

struct ClientCase {
  const char* peer;
  const char* forwarded_for;
  const char* counted;
};

TEST(Admission, WrongCodesThroughAProxyCountAgainstTheClientItNamesLast) {
  HostLimits limits;
  limits.proxies = {"127.0.0.1", "::/64"};
  const ClientCase cases[] = {
      {"127.0.0.1", "192.0.2.7", "192.0.2.7"},
      {"127.0.0.1", "10.9.9.9, 192.0.2.7", "192.0.2.7"},  // the client's own say comes first
      {"127.0.0.1", " 2001:db8:1:2::9 ", "2001:db8:1:2::/64"},
      {"::/64", "192.0.2.7", "192.0.2.7"},
      {"127.0.0.1", "", "127.0.0.1"},
      {"127.0.0.1", "192.0.2.7, unknown", "127.0.0.1"},
      {"127.0.0.1", "192.0.2.7,", "127.0.0.1"},
      {"10.0.0.1", "192.0.2.7", "10.0.0.1"},  // not a proxy: its say counts for nothing
  };
  for (const ClientCase& c : cases) {
    EXPECT_EQ(counted_client(limits, c.peer, c.forwarded_for), c.counted)
        << c.peer << " for " << c.forwarded_for;
  }
}

CodeTryLimits quick_tries() {
  CodeTryLimits limits;
  limits.free_tries = 3;
  limits.first_wait = 1s;
  limits.longest_wait = 10s;
  limits.forget_after = 100s;
  limits.most_addresses = 3;
  return limits;
}

TEST(CodeTries, AFewWrongCodesThenOneTryInGrowingIntervalsUpToTheLongest) {
  CodeTries tries(quick_tries());
  const auto start = CodeTries::Clock::time_point{} + 1000s;
  auto now = start;
  for (int i = 0; i < 2; ++i) {
    ASSERT_FALSE(tries.wait_before_try("a", now)) << i;
    tries.wrong("a", now);
  }
  // The third wrong code is the last free one: it is followed by a wait of
  // 1 s, and every wrong code after the wait doubles the next one.
  const std::chrono::seconds waits[] = {1s, 2s, 4s, 8s, 10s, 10s};
  for (const auto wait : waits) {
    ASSERT_FALSE(tries.wait_before_try("a", now));
    tries.wrong("a", now);
    EXPECT_EQ(tries.wait_before_try("a", now), CodeTries::Clock::duration(wait));
    EXPECT_EQ(tries.wait_before_try("a", now + wait - 1ms), CodeTries::Clock::duration(1ms));
    EXPECT_FALSE(tries.wait_before_try("b", now)) << "another address tries as ever";
    now += wait;
  }
}

TEST(CodeTries, TheRightCodeOrALongQuietForgivesAnAddress) {
  CodeTryLimits limits = quick_tries();
  limits.first_wait = 200s;  // longer than the quiet that forgives
  limits.longest_wait = 200s;
  CodeTries tries(limits);
  const auto now = CodeTries::Clock::time_point{} + 1000s;
  for (const char* address : {"a", "b"}) {
    for (int i = 0; i < 3; ++i) tries.wrong(address, now);
    ASSERT_TRUE(tries.wait_before_try(address, now));
  }
  tries.right("a");
  EXPECT_FALSE(tries.wait_before_try("a", now));
  EXPECT_TRUE(tries.wait_before_try("b", now + 99s));
  EXPECT_FALSE(tries.wait_before_try("b", now + 100s));
  // Forgiven, it has its free tries again.
  tries.wrong("b", now + 100s);
  EXPECT_FALSE(tries.wait_before_try("b", now + 100s));
}

TEST(CodeTries, TheAddressesRememberedAreBoundedAndTheQuietestGoFirst) {
  CodeTryLimits limits = quick_tries();
  limits.first_wait = 60s;
  limits.longest_wait = 60s;
  CodeTries tries(limits);
  const auto now = CodeTries::Clock::time_point{} + 1000s;
  const char* addresses[] = {"a", "b", "c", "d", "e"};
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 3; ++j) tries.wrong(addresses[i], now + std::chrono::seconds(i));
  }
  EXPECT_EQ(tries.addresses(), 3u);
  EXPECT_FALSE(tries.wait_before_try("a", now + 5s));
  EXPECT_FALSE(tries.wait_before_try("b", now + 5s));
  EXPECT_TRUE(tries.wait_before_try("e", now + 5s));
}

}  // namespace
}  // namespace td::net
