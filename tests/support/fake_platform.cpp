#include "support/fake_platform.hpp"

#include <cstdio>

#include "game/run_game.hpp"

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

ScriptedGame::ScriptedGame(const std::string& script)
    : keys(headless, parse_key_script(script, "test")) {}

bool ScriptedGame::run() {
  const RunEnd end = run_game(keys, &trace);
  if (end.reason == RunEnd::Reason::script_ended) return true;
  leave_status = end.status;
  return false;
}

}  // namespace td::testing
