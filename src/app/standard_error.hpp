// SPDX-License-Identifier: GPL-3.0-or-later
// What the program says on standard error, and when it says that a write
// failed.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace td {

// One line on standard error, "tickertape-duel: LINE", with every byte
// that is not printable shown escaped, written in one piece so that lines
// from several threads never mix.
void say(std::string_view line);

// The failed writes of a run, each told in one line: at once, or, while the
// game is drawn in this terminal, once it has given the terminal back.
class WriteFailures {
 public:
  // Safe from any thread.
  void report(const std::string& line);
  // While held, lines wait for release(), which tells them.
  void hold();
  void release();
  bool any() const;

 private:
  mutable std::mutex mutex_;
  bool held_ = false;
  bool any_ = false;
  std::vector<std::string> waiting_;
};

}  // namespace td
