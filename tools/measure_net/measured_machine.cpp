// SPDX-License-Identifier: GPL-3.0-or-later
#include "measured_machine.hpp"

#include "game/run_game.hpp"
#include "net/shared_keyboard.hpp"
#include "platform/program_thread.hpp"

namespace td::measure {

MeasuredMachine::MeasuredMachine(net::GameHost& host) : host_(&host) {
  PlatformStackPlan plan;
  plan.keys_from_elsewhere = [&host](Platform& keyboard) -> std::unique_ptr<Platform> {
    return std::make_unique<net::SharedKeyboard>(keyboard, host);
  };
  plan.sinks.push_back(&host.broadcaster());
  start(std::move(plan));
}

MeasuredMachine::MeasuredMachine(std::unique_ptr<net::JoinedGame> joined)
    : joined_(std::move(joined)) {
  PlatformStackPlan plan;
  net::JoinedGame& game = *joined_;
  plan.keys_from_elsewhere = [&game](Platform& keyboard) -> std::unique_ptr<Platform> {
    return std::make_unique<net::JoinedKeys>(keyboard, game);
  };
  if (!game.history().empty()) {
    // Joined late: the game so far is replayed without showing it.
    plan.quiet_replay = true;
    plan.replayed_keys = game.history();
  }
  start(std::move(plan));
}

void MeasuredMachine::start(PlatformStackPlan plan) {
  stack_ = std::make_unique<PlatformStack>(keyboard_, std::move(plan));
  shown_ = std::make_unique<ShownKeys>(stack_->top());
  thread_ = start_program_thread([this] { play(); });
}

void MeasuredMachine::play() {
  try {
    run_game(*shown_);
  } catch (const std::exception&) {
    // Unplugged, or the game could not go on here: either way it is over.
  }
  // The players are told the host has left, as the program tells them.
  if (host_) host_->finish(false, "the host has left the game");
  const std::scoped_lock lock(mutex_);
  over_ = true;
  ended_.notify_all();
}

bool MeasuredMachine::wait_until_over(Clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  return ended_.wait_until(lock, deadline, [this] { return over_; });
}

bool MeasuredMachine::over() {
  const std::scoped_lock lock(mutex_);
  return over_;
}

MeasuredMachine::~MeasuredMachine() {
  keyboard_.unplug();
  if (thread_.joinable()) thread_.join();
}

}  // namespace td::measure
