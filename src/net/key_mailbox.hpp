// SPDX-License-Identifier: GPL-3.0-or-later
// Where the network's thread leaves the keys for the game's thread: a queue
// and what else the two threads share (State), behind one lock, with a
// condition to wait on and a waker that ends the frontend's key test.
//
// Locks: the mailbox's lock guards the queue and the state, and is held
// only inside its methods (and the functions given to change() and look(),
// which must not call back into the mailbox). The waker has a lock of its
// own, held while it runs and while it is changed, never together with the
// mailbox's: once set_waker() returns, the waker before it runs no more, so
// the frontend it wakes may go; and the frontend's wake() is never called
// with the mailbox locked.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace td::net {

template <typename Item, typename State>
class KeyMailbox {
 public:
  using Clock = std::chrono::steady_clock;

  // Runs change(queue, state) under the lock, then lets the waits look
  // again; returns what change returns.
  template <typename Change>
  auto change(Change change) {
    std::lock_guard lock(mutex_);
    struct Notify {
      std::condition_variable& changed;
      ~Notify() { changed.notify_all(); }
    } notify{changed_};
    return change(items_, state_);
  }

  // look(queue, state) under the lock, for a reading.
  template <typename Look>
  auto look(Look look) const {
    std::lock_guard lock(mutex_);
    return look(std::as_const(items_), std::as_const(state_));
  }

  // The first item, taken out, if there is one.
  std::optional<Item> take() {
    std::lock_guard lock(mutex_);
    if (items_.empty()) return std::nullopt;
    Item item = std::move(items_.front());
    items_.pop_front();
    return item;
  }

  // Blocks until an item waits (true) or over(state) holds (false).
  template <typename Over>
  bool wait(Over over) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !items_.empty() || over(std::as_const(state_)); });
    return !items_.empty();
  }

  // Blocks until done(state) holds (true) or the time has come (false).
  template <typename Done>
  bool wait_until(Clock::time_point until, Done done) {
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, until, [&] { return done(std::as_const(state_)); });
  }

  // The game's thread: who is woken when something comes (nullptr: nobody).
  void set_waker(std::function<void()> waker) {
    std::lock_guard lock(waker_mutex_);
    waker_ = std::move(waker);
  }

  // The network's thread, after a change the game must see at once.
  void wake() {
    std::lock_guard lock(waker_mutex_);
    if (waker_) waker_();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Item> items_;
  State state_{};
  std::mutex waker_mutex_;
  std::function<void()> waker_;
};

}  // namespace td::net
