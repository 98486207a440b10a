// SPDX-License-Identifier: GPL-3.0-or-later
// Wrong join codes, by the address they came from: an address may try a
// few codes, then one in growing intervals, so that guessing a code from
// one place takes years; other addresses try as ever, so that the right
// code is never kept out by someone else's guessing.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>

namespace td::net {

struct CodeTryLimits {
  // Wrong codes an address may send before it has to wait.
  int free_tries = 5;
  // The first wait after those, doubled with every wrong code after it, up
  // to the longest.
  std::chrono::milliseconds first_wait{1000};
  std::chrono::milliseconds longest_wait{60000};
  // An address that has sent no wrong code for this long starts afresh.
  std::chrono::milliseconds forget_after{600000};
  // The addresses remembered at most; the longest quiet is forgotten first.
  std::size_t most_addresses = 4096;
};

class CodeTries {
 public:
  using Clock = std::chrono::steady_clock;

  explicit CodeTries(CodeTryLimits limits) : limits_(limits) {}

  // How long the address must still wait before its next code is looked
  // at; nothing when it may try now.
  std::optional<Clock::duration> wait_before_try(const std::string& address, Clock::time_point now);
  // The address sent a wrong code.
  void wrong(const std::string& address, Clock::time_point now);
  // The address sent the right code: it is forgiven its wrong ones.
  void right(const std::string& address) { tries_.erase(address); }
  std::size_t addresses() const { return tries_.size(); }

 private:
  struct Tries {
    int wrong = 0;
    Clock::time_point last{};      // the last wrong code
    Clock::time_point next_try{};  // no code is looked at before this
  };
  void forget_old(Clock::time_point now);

  CodeTryLimits limits_;
  std::unordered_map<std::string, Tries> tries_;
};

}  // namespace td::net
