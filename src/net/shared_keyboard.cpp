// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/shared_keyboard.hpp"

#include <limits>

#include "core/keys.hpp"
#include "platform/blocked_time.hpp"

namespace td::net {
namespace {

std::uint64_t add_polls(std::uint64_t sum, std::uint64_t more) {
  constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  return more > most - sum ? most : sum + more;
}

}  // namespace

SharedKeyboard::SharedKeyboard(Platform& frontend, GameHost& host)
    : PlatformLayer(frontend), host_(host) {
  // A player's key wakes the frontend's key test, wherever it sleeps.
  host_.set_waker([&frontend] { frontend.wake(); });
}

SharedKeyboard::~SharedKeyboard() { host_.set_waker(nullptr); }

// The polls stand for the time the game waited, whoever's key ended it.
KeyTest SharedKeyboard::test_for_key() {
  if (!key_.empty()) return {0, true};
  std::uint64_t polls = 0;
  for (;;) {
    const int here = host_.players_here();
    if (here != players_shown_) {
      players_shown_ = here;
      const std::string title = host_.title(here);
      if (!title.empty()) inner_.set_title(title);
    }
    // A player may have joined and another left in between: the line
    // tells the last of them.
    if (std::string status = host_.status(here); status != status_shown_) {
      status_shown_ = std::move(status);
      inner_.set_status(status_shown_);
    }
    if (const auto key = host_.take_key()) {
      key_.push_back(key->key.first);
      if (key->key.second) key_.push_back(*key->key.second);
      typist_ = key->player;
      typist_number_ = key->number;
      return {polls, true};
    }
    if (!keyboard_) {
      const BlockedTime blocked;
      const bool key_came = host_.wait_for_key();
      polls = add_polls(polls, blocked.polls());
      if (!key_came) throw ScriptEnded{};
      continue;
    }
    KeyTest test;
    try {
      test = inner_.test_for_key();
    } catch (const ScriptEnded&) {
      // A headless host's script has run out: the players play on.
      keyboard_ = false;
      continue;
    }
    polls = add_polls(polls, test.empty_polls);
    if (!test.key_waiting) continue;  // woken for a player's key
    const KeyBytes key = read_whole_key(inner_);
    key_.push_back(key.first);
    if (key.second) key_.push_back(*key.second);
    typist_ = 0;
    typist_number_ = 0;
    return {polls, true};
  }
}

std::uint8_t SharedKeyboard::read_key_byte() {
  if (key_.empty()) return 0;  // counts as no key
  const std::uint8_t byte = key_.front();
  key_.pop_front();
  if (key_.empty()) host_.set_typist(typist_, typist_number_);
  return byte;
}

}  // namespace td::net
