// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fake_platform.hpp"

#include <cstdio>

#include "game/run_game.hpp"

namespace td::testing {

ScriptedGame::ScriptedGame(const std::string& script)
    : keys(headless, parse_key_script(script, "test")) {}

// Only running out of script counts as true. Any other end puts its status in leave_status, which
// otherwise keeps its initial -1.
bool ScriptedGame::run() {
  const RunEnd end = run_game(keys, &trace);
  if (end.reason == RunEnd::Reason::script_ended) return true;
  leave_status = end.status;
  return false;
}

}  // namespace td::testing
