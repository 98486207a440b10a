// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/code_tries.hpp"

#include <algorithm>

namespace td::net {

std::optional<CodeTries::Clock::duration> CodeTries::wait_before_try(const std::string& address,
                                                                     Clock::time_point now) {
  const auto found = tries_.find(address);
  if (found == tries_.end()) return std::nullopt;
  if (now - found->second.last >= limits_.forget_after) {
    tries_.erase(found);
    return std::nullopt;
  }
  if (now >= found->second.next_try) return std::nullopt;
  return found->second.next_try - now;
}

void CodeTries::wrong(const std::string& address, Clock::time_point now) {
  if (!tries_.contains(address)) forget_old(now);
  Tries& tries = tries_[address];
  if (now - tries.last >= limits_.forget_after) tries = {};
  ++tries.wrong;
  tries.last = now;
  const int waited = tries.wrong - limits_.free_tries;
  if (waited < 0) return;
  // first_wait, doubled for each wrong code past the free ones; the
  // doubling stops as soon as it passes the longest wait.
  Clock::duration wait = limits_.first_wait;
  for (int i = 0; i < waited && wait < limits_.longest_wait; ++i) wait *= 2;
  tries.next_try = now + std::min<Clock::duration>(wait, limits_.longest_wait);
}

// Makes room for one more address: the quiet ones go, and if the table is
// still full, the one quiet the longest.
void CodeTries::forget_old(Clock::time_point now) {
  if (tries_.size() < limits_.most_addresses) return;
  std::erase_if(tries_,
                [&](const auto& entry) { return now - entry.second.last >= limits_.forget_after; });
  while (!tries_.empty() && tries_.size() >= limits_.most_addresses) {
    const auto quietest = std::min_element(
        tries_.begin(), tries_.end(),
        [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
    tries_.erase(quietest);
  }
}

}  // namespace td::net
