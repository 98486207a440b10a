// SPDX-License-Identifier: GPL-3.0-or-later
// The browser frontend: the displayed page painted on the page's canvas,
// keys from the page's keyboard events, the bell as a short tone. The page
// also hands over key scripts and saved games and asks for fresh starts,
// which the browser's main answers between runs of the game, and it keeps
// every run's keys in the browser's local storage as they are read.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "core/game_events.hpp"
#include "core/platform.hpp"
#include "platform/scripted_keys.hpp"
#include "platform/watch_clock.hpp"
#include "platform/watched_keys.hpp"

namespace td {

// What the page wants done with a key script it hands over.
enum class ScriptUse {
  replay,         // played as it is shown, then the keyboard plays on
  continue_game,  // a saved game: replayed showing and sounding nothing, then live
  watch,          // a saved game played back as it was played, until taken over
};

// A key script handed over by the page: from its address, a picked file or
// a game saved in the browser.
struct ScriptSource {
  std::string name;
  std::string text;
  ScriptUse use = ScriptUse::replay;
  // A watched game: text is its run's keys before the game begins (played
  // showing nothing, for the chance they leave), watched the game's own.
  std::string watched;
  int watch_speed = 1;
};

// A run that continues a saved game: the game's name and how many key bytes
// at the start of the run replay it.
struct ContinuedGame {
  std::string name;
  std::size_t key_bytes = 0;
  // The game is watched back after those key bytes, not played on.
  bool watched = false;
};

// The web page around the game.
class WebPage {
 public:
  virtual ~WebPage() = default;
  // The frontend that every run plays on; its key tests throw NewRun when
  // the player asks for a fresh start.
  virtual Platform& platform() = 0;
  // What the page shows of a running game (which key wait it is at, the
  // start of each game for its saved history).
  virtual GameEvents& events() = 0;
  // Where every key read goes, for the run's saved history.
  virtual KeySink& history() = 0;

  // Between runs: the key script for the next run, once, if there is one.
  virtual std::optional<ScriptSource> take_script() = 0;
  // A run starts; continued tells which saved game it replays first, quietly.
  virtual void begin_run(const std::optional<ContinuedGame>& continued) = 0;
  // While a continued game replays: answers tests_done of about total key
  // tests; keeps the page responsive and shows how far the replay is.
  virtual void replay_progress(std::size_t tests_done, std::size_t total) = 0;
  // While a game is watched: what the watcher is shown of the playback, and
  // the take-over, after key_bytes of the run, from which its keys are saved.
  virtual void show_watch(const WatchView& view) = 0;
  virtual void watch_taken_over(std::size_t key_bytes) = 0;
  virtual void report_script_error(const std::string& message) = 0;
  virtual void report_ended(int status) = 0;
  // Sleeps in the browser until the player starts the game again.
  virtual void wait_for_new_run() = 0;
};

std::unique_ptr<WebPage> make_web_frontend();

// The time a watched game plays back by in the page, and its alarm: a
// timer of the page that wakes the keyboard's key test, asleep in the
// browser, when the next recorded key is due (the browser build has no
// threads, so the page's timer stands in for the desktop's alarm thread).
std::unique_ptr<WatchClock> make_web_watch_clock();

}  // namespace td
