#include "support/fake_platform.hpp"

#include <cstdio>

namespace td::testing {
namespace {

std::string hex(unsigned value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", value & 0xFF);
  return text;
}

}  // namespace

void TraceRecorder::video_mode_set(std::uint8_t mode) { lines.push_back("mode " + hex(mode)); }
void TraceRecorder::page_shown(int page) { lines.push_back("show " + std::to_string(page)); }
void TraceRecorder::bell_rung() { lines.push_back("bell"); }
void TraceRecorder::wait_started(unsigned long n, const VideoPage& /*displayed*/) {
  lines.push_back("wait " + std::to_string(n));
}
void TraceRecorder::key_returned(std::uint8_t key) { lines.push_back("key " + hex(key)); }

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
