// SPDX-License-Identifier: GPL-3.0-or-later
// One machine of a game played together inside the measuring program: its
// keyboard, the layers the program puts over it for a host or a joined
// player, and its game in a thread of its own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "net/game_host.hpp"
#include "net/joined_game.hpp"
#include "platform/platform_stack.hpp"
#include "shown_keys.hpp"
#include "typed_keyboard.hpp"

namespace td::measure {

class MeasuredMachine {
 public:
  using Clock = std::chrono::steady_clock;

  // The host's machine: its keyboard shared with the host's players.
  explicit MeasuredMachine(net::GameHost& host);
  // A player's machine, joined already.
  explicit MeasuredMachine(std::unique_ptr<net::JoinedGame> joined);
  // Unplugs the keyboard, if the game still runs, and waits for its end.
  ~MeasuredMachine();
  MeasuredMachine(const MeasuredMachine&) = delete;
  MeasuredMachine& operator=(const MeasuredMachine&) = delete;

  void type(std::string_view bytes) { keyboard_.type(bytes); }
  ShownKeys& screen() { return *shown_; }
  // Waits for the game here to end, until the deadline; whether it has.
  bool wait_until_over(Clock::time_point deadline);
  bool over();

 private:
  void start(PlatformStackPlan plan);
  void play();

  TypedKeyboard keyboard_;
  net::GameHost* host_ = nullptr;
  std::unique_ptr<net::JoinedGame> joined_;
  std::unique_ptr<PlatformStack> stack_;
  std::unique_ptr<ShownKeys> shown_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool over_ = false;
  std::thread thread_;
};

}  // namespace td::measure
