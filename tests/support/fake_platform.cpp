#include "support/fake_platform.hpp"

namespace td::testing {

std::unique_ptr<GameBench> fresh_game() {
  auto bench = std::make_unique<GameBench>();
  bench->game.reset_game_state();
  return bench;
}

ScriptedGame::ScriptedGame(const std::string& script)
    : keys(headless, parse_key_script(script, "test")), game(keys, &trace) {}

bool ScriptedGame::run() {
  try {
    game.start_up();
  } catch (const ScriptEnded&) {
    return true;
  } catch (const Leave& leave) {
    leave_status = leave.status;
  }
  return false;
}

}  // namespace td::testing
