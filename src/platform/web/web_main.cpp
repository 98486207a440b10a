// The game in a browser tab: a key script from the page's address or a
// picked file replays first, then the keyboard plays. Ctrl-X ends the game;
// the page then offers to start again, which starts the program afresh.
#include <memory>
#include <optional>
#include <utility>

#include "core/game_events.hpp"
#include "game/run_game.hpp"
#include "platform/key_script.hpp"
#include "platform/scripted_keys.hpp"
#include "platform/web/web_platform.hpp"

namespace {

// Tells the page which key wait the game has reached.
class WaitReporter : public td::GameEvents {
 public:
  explicit WaitReporter(td::WebPlatform& web) : web_(web) {}
  void wait_started(unsigned long n, const td::VideoPage& /*displayed*/) override {
    web_.note_wait(n);
  }

 private:
  td::WebPlatform& web_;
};

// One run of the program, as if it had just been started.
void run_once(td::WebPlatform& web, std::optional<td::KeyScript> script) {
  web.begin_run();
  WaitReporter reporter(web);
  std::optional<td::ScriptedKeys> scripted;
  td::Platform* platform = &web;
  if (script) platform = &scripted.emplace(web, std::move(*script));
  try {
    web.report_ended(td::run_game(*platform, &reporter).status);
    web.wait_for_new_run();
  } catch (const td::NewRun&) {
    // The player picked a key script or started again: begin anew.
  }
}

}  // namespace

int main() {
  auto web = std::make_unique<td::WebPlatform>();
  for (;;) {
    std::optional<td::KeyScript> script;
    if (const auto source = web->take_script()) {
      try {
        script = td::parse_key_script(source->text, source->name);
      } catch (const td::KeyScriptError& error) {
        web->report_script_error(error.what());
        web->wait_for_new_run();
        continue;
      }
    }
    run_once(*web, std::move(script));
  }
}
