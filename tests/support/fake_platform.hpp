// SPDX-License-Identifier: GPL-3.0-or-later
// A platform for tests: keys from a key script, a record of what the game
// asked of the machine, and the end of the script as ScriptEnded.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/event_trace.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/key_script.hpp"
#include "platform/scripted_keys.hpp"

namespace td::testing {

// Records the game's events as the trace lines of the command line's --trace.
class TraceRecorder : public EventTrace {
 public:
  std::vector<std::string> lines;

 private:
  void write_line(std::string_view line) override { lines.emplace_back(line); }
};

// A game driven by a key script text, with its trace recorded.
class ScriptedGame {
 public:
  explicit ScriptedGame(const std::string& script);
  // Runs until the script runs out (true) or the game leaves (false, with
  // the status in leave_status).
  bool run();

  HeadlessPlatform headless;
  ScriptedKeys keys;
  TraceRecorder trace;
  int leave_status = -1;
};

}  // namespace td::testing
