// The browser frontend: the displayed page painted on the page's canvas,
// keys from the page's keyboard events, the bell as a short tone. The page
// also hands over key scripts and asks for fresh starts, which the
// browser's main answers between runs of the game.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/game_events.hpp"
#include "core/platform.hpp"

namespace td {

// A key script handed over by the page: from its address or a picked file.
struct ScriptSource {
  std::string name;
  std::string text;
};

// The web page around the game.
class WebPage {
 public:
  virtual ~WebPage() = default;
  // The frontend that every run plays on; its key tests throw NewRun when
  // the player asks for a fresh start.
  virtual Platform& platform() = 0;
  // What the page shows of a running game (which key wait it is at).
  virtual GameEvents& events() = 0;

  // Between runs: the key script for the next run, once, if there is one.
  virtual std::optional<ScriptSource> take_script() = 0;
  virtual void begin_run() = 0;
  virtual void report_script_error(const std::string& message) = 0;
  virtual void report_ended(int status) = 0;
  // Sleeps in the browser until the player starts the game again.
  virtual void wait_for_new_run() = 0;
};

std::unique_ptr<WebPage> make_web_frontend();

}  // namespace td
