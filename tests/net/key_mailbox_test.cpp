// SPDX-License-Identifier: GPL-3.0-or-later
// The key mailbox between the network's thread and the game's: items in
// order, waits that end on an item or on the shared state, and a waker that
// runs without the mailbox's lock.
#include "net/key_mailbox.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace td::net {
namespace {

using namespace std::chrono_literals;

struct Shared {
  bool over = false;
  int changes = 0;
};
using Mailbox = KeyMailbox<int, Shared>;

TEST(KeyMailbox, ItemsComeOutInTheOrderTheyWentIn) {
  Mailbox mail;
  EXPECT_FALSE(mail.take().has_value());
  mail.change([](std::deque<int>& items, Shared&) {
    for (const int item : {3, 1, 2}) items.push_back(item);
  });
  for (const int wanted : {3, 1, 2}) EXPECT_EQ(mail.take(), wanted);
  EXPECT_FALSE(mail.take().has_value());
}

TEST(KeyMailbox, AWaitEndsWithAnItemFromAnotherThreadOrWhenTheStateSaysItIsOver) {
  for (const bool item : {true, false}) {
    Mailbox mail;
    std::thread network([&mail, item] {
      mail.change([item](std::deque<int>& items, Shared& shared) {
        if (item) {
          items.push_back(7);
        } else {
          shared.over = true;
        }
      });
    });
    EXPECT_EQ(mail.wait([](const Shared& shared) { return shared.over; }), item);
    network.join();
  }
}

TEST(KeyMailbox, AWaitUntilATimeEndsThenWhenNothingHolds) {
  Mailbox mail;
  EXPECT_FALSE(mail.wait_until(Mailbox::Clock::now() + 10ms,
                               [](const Shared& shared) { return shared.over; }));
  mail.change([](auto&, Shared& shared) { shared.over = true; });
  EXPECT_TRUE(mail.wait_until(Mailbox::Clock::now() + 60s,
                              [](const Shared& shared) { return shared.over; }));
}

TEST(KeyMailbox, TheWakerRunsWithoutTheMailboxLockedAndNotOnceTakenAway) {
  Mailbox mail;
  int woken = 0;
  // The waker looks into the mailbox: were it called with the lock held,
  // this would never return.
  mail.set_waker([&mail, &woken] {
    mail.change([](auto&, Shared& shared) { ++shared.changes; });
    ++woken;
  });
  std::thread network([&mail] { mail.wake(); });
  network.join();
  mail.wake();
  EXPECT_EQ(woken, 2);
  EXPECT_EQ(mail.look([](const auto&, const Shared& shared) { return shared.changes; }), 2);
  mail.set_waker(nullptr);
  mail.wake();
  EXPECT_EQ(woken, 2);
}

}  // namespace
}  // namespace td::net
