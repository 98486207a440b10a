// SPDX-License-Identifier: GPL-3.0-or-later
#include "saves/game_tally.hpp"

#include "screen/messages.hpp"
#include "trading/money.hpp"

namespace td {
namespace {

// Collects, wait by wait, what describes each game of a run, and values its players only when the
// game is closed. A key wait that counts overwrites the current entry and the kept state, so the
// latest one before the next start or take_games() decides what is recorded. A game whose latest
// wait did not count is not kept.
std::string computer_name() {
  std::string name(text_of(Message::computer_name));
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

}  // namespace

std::vector<PlayerWorth> worth_of(const GameState& state) {
  // compute_totals fills in the copy, so the caller's state stays as the game left it.
  GameState valued = state;
  compute_totals(valued);
  std::vector<PlayerWorth> players;
  for (int slot = 0; slot < slot_count; ++slot) {
    if (!slot_plays(valued, slot)) continue;
    const std::string name =
        slot == computer_slot ? computer_name() : valued.names[static_cast<std::size_t>(slot)];
    players.push_back({name, valued.total[static_cast<std::size_t>(slot)]});
  }
  return players;
}

void GameTally::close_current() {
  if (!counted_) return;
  current_.players = worth_of(last_state_);
  // The move leaves current_ without a defined content; game_started() resets it before the next
  // game is told.
  closed_.push_back(std::move(current_));
  counted_ = false;
}

void GameTally::game_started(int number) {
  close_current();
  current_ = {};
  current_.number = number;
  waited_ = counted_ = false;
}

void GameTally::key_wait(const Game& game, std::size_t key_bytes_read, bool own_state) {
  left_at_ = key_bytes_read;
  if (!waited_) current_.first_byte = key_bytes_read;
  waited_ = true;
  current_.key_bytes = key_bytes_read;
  const GameState& state = game.state();
  counted_ = own_state && state.player_count > 0;
  if (counted_) {
    current_.rounds = game.round_number();
    last_state_ = state;
  }
}

std::vector<GameInRun> GameTally::take_games() {
  close_current();
  return std::move(closed_);
}

}  // namespace td
