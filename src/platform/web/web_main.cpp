// The game in a browser tab: a key script from the page's address or a
// picked file replays first, then the keyboard plays. Ctrl-X ends the game;
// the page then offers to start again, which starts the program afresh.
#include <memory>
#include <optional>
#include <utility>

#include "game/run_game.hpp"
#include "platform/key_script.hpp"
#include "platform/quiet_replay.hpp"
#include "platform/scripted_keys.hpp"
#include "platform/web/web_frontend.hpp"
#include "platform/web/web_join.hpp"

namespace {

// One run of the program, as if it had just been started.
void run_once(td::WebPage& page, std::optional<td::KeyScript> script) {
  page.begin_run();
  std::optional<td::ScriptedKeys> scripted;
  td::Platform* platform = &page.platform();
  // A hosted game: the host's keys; the game so far replays unseen.
  std::optional<td::WebJoinedKeys> joined;
  std::optional<td::QuietUntilLive> quiet;
  if (td::web_joined()) {
    platform = &joined.emplace(*platform);
    if (script && !script->empty()) platform = &quiet.emplace(*platform);
  }
  if (script) platform = &scripted.emplace(*platform, std::move(*script));
  try {
    const td::RunEnd end = td::run_game(*platform, &page.events());
    page.report_ended(end.status);
    page.wait_for_new_run();
  } catch (const td::NewRun&) {
    // The player picked a key script or started again: begin anew.
  }
}

}  // namespace

int main() {
  const std::unique_ptr<td::WebPage> page = td::make_web_frontend();
  for (;;) {
    std::optional<td::KeyScript> script;
    if (const auto source = page->take_script()) {
      try {
        script = td::parse_key_script(source->text, source->name);
      } catch (const td::KeyScriptError& error) {
        page->report_script_error(error.what());
        page->wait_for_new_run();
        continue;
      }
    }
    run_once(*page, std::move(script));
  }
}
