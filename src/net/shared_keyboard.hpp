// SPDX-License-Identifier: GPL-3.0-or-later
// The host's keyboard: the keys of the frontend beneath and of the players,
// one whole key at a time, in the order they come.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "net/game_host.hpp"
#include "platform/scripted_keys.hpp"

namespace td::net {

// A headless frontend has no keyboard once its key script has run out; the
// game then waits for the players, and ends (ScriptEnded) as
// GameHost::wait_for_key says. The window's title tells how many players
// are here, in the words GameHost::title gives, and the line below the
// game what GameHost::status gives.
class SharedKeyboard : public PlatformLayer {
 public:
  SharedKeyboard(Platform& frontend, GameHost& host);
  ~SharedKeyboard() override;

  KeyTest test_for_key() override;
  std::uint8_t read_key_byte() override;

 private:
  GameHost& host_;
  std::deque<std::uint8_t> key_;  // the bytes of the key being read
  int typist_ = 0;
  std::uint64_t typist_number_ = 0;
  bool keyboard_ = true;
  int players_shown_ = -1;
  std::string status_shown_;
};

}  // namespace td::net
