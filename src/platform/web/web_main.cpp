// SPDX-License-Identifier: GPL-3.0-or-later
// The game in a browser tab: a key script from the page's address or a
// picked file replays first, then the keyboard plays; a saved game is
// replayed showing and sounding nothing, and then played on live, or
// watched back as it was played until the watcher takes it over; a game
// joined at a host plays the host's keys. Every key read goes to the page's
// saved history. Ctrl-X ends the game; the page then offers to start
// again, which starts the program afresh.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "core/keys.hpp"
#include "game/run_game.hpp"
#include "platform/key_script.hpp"
#include "platform/platform_stack.hpp"
#include "platform/web/web_frontend.hpp"
#include "platform/web/web_join.hpp"

namespace {

// Counts the key bytes the game reads and remembers where the latest key
// began, so that a saved game whose keys end in the key that left it can be
// replayed again without that key.
class KeyCount : public td::PlatformLayer {
 public:
  using PlatformLayer::PlatformLayer;

  std::uint8_t read_key_byte() override {
    const std::uint8_t byte = inner_.read_key_byte();
    if (!second_byte_next_) latest_key_ = read_;
    second_byte_next_ = !second_byte_next_ && td::key::starts_extended_key(byte);
    ++read_;
    return byte;
  }
  std::size_t latest_key() const { return latest_key_; }

 private:
  std::size_t read_ = 0;
  std::size_t latest_key_ = 0;
  bool second_byte_next_ = false;
};

// Under the key script of a continued game: every key test answered from
// the script lets the page breathe and shows how far the replay is.
class ReplayPacing : public td::PlatformLayer {
 public:
  ReplayPacing(td::Platform& inner, td::WebPage& page, std::size_t total)
      : PlatformLayer(inner), page_(page), total_(total) {}

  // The quiet layer beneath swallows the pump until the game is live.
  void pump() override {
    ++tests_;
    page_.replay_progress(tests_, total_);
    inner_.pump();
  }

 private:
  td::WebPage& page_;
  std::size_t total_;
  std::size_t tests_ = 0;
};

// One run of the program, as if it had just been started. For a continued
// game that leaves while it replays (its keys end in Ctrl-X, or an Esc that
// leaves), returns where the key that left begins: the game is continued
// from before it.
std::optional<std::size_t> run_once(td::WebPage& page, std::optional<td::KeyScript> script,
                                    const std::optional<td::ContinuedGame>& continued) {
  page.begin_run(continued);
  // A hosted game: the host's keys, the game so far replayed unseen first.
  const bool joined = td::web_joined();
  td::PlatformStackPlan plan;
  if (joined) {
    plan.keys_from_elsewhere = [](td::Platform& keyboard) -> std::unique_ptr<td::Platform> {
      return std::make_unique<td::WebJoinedKeys>(keyboard);
    };
  }
  plan.quiet_replay = continued || (joined && script && !script->empty());
  const std::size_t replayed = script ? script->size() : 0;
  plan.replay_watch = [&page, replayed](td::Platform& quiet) -> std::unique_ptr<td::Platform> {
    return std::make_unique<ReplayPacing>(quiet, page, replayed);
  };
  plan.replayed_keys = std::move(script);
  plan.sinks.push_back(&page.history());
  td::PlatformStack stack(page.platform(), std::move(plan));
  KeyCount count(stack.top());
  try {
    const td::RunEnd end = td::run_game(count, &page.events());
    if (!stack.live()) return count.latest_key();
    page.report_ended(end.status);
    page.wait_for_new_run();
  } catch (const td::NewRun&) {
    // The player picked a key script, continued a game or started again.
  }
  return std::nullopt;
}

// The watch over the keyboard: the page shows the playback and hears of the
// take-over, from which the run's keys are saved.
td::LayerMaker watch_layer(td::WebPage& page, td::KeyScript watched, int speed,
                           std::size_t played_before) {
  return [&page, watched = std::move(watched), speed,
          played_before](td::Platform& keyboard) mutable -> std::unique_ptr<td::Platform> {
    auto layer_made = std::make_shared<td::WatchedKeys*>(nullptr);
    td::WatchHooks hooks;
    hooks.shown = [&page](const td::WatchView& view) { page.show_watch(view); };
    hooks.taken_over = [&page, layer_made, played_before] {
      page.watch_taken_over(played_before + (*layer_made)->played());
    };
    auto layer = std::make_unique<td::WatchedKeys>(keyboard, std::move(watched), speed,
                                                   td::make_web_watch_clock(), std::move(hooks));
    *layer_made = layer.get();
    return layer;
  };
}

// One run that watches a saved game: the keys of its run before it are
// replayed unseen, then its own are played with their waits. Taken over,
// the keyboard plays on as in any run.
void watch_once(td::WebPage& page, const td::ScriptSource& source) {
  td::KeyScript before;
  td::KeyScript watched;
  try {
    before = td::parse_key_script(source.text, source.name);
    watched = td::parse_key_script(source.watched, source.name);
  } catch (const td::KeyScriptError& error) {
    page.report_script_error(error.what());
    page.wait_for_new_run();
    return;
  }
  const std::size_t played_before = before.size();
  page.begin_run(td::ContinuedGame{source.name, played_before, true});
  td::PlatformStackPlan plan;
  plan.keys_from_elsewhere =
      watch_layer(page, std::move(watched), source.watch_speed, played_before);
  plan.quiet_replay = !before.empty();
  plan.replay_watch = [&page, played_before](td::Platform& quiet) -> std::unique_ptr<td::Platform> {
    return std::make_unique<ReplayPacing>(quiet, page, played_before);
  };
  if (!before.empty()) plan.replayed_keys = std::move(before);
  plan.sinks.push_back(&page.history());
  td::PlatformStack stack(page.platform(), std::move(plan));
  try {
    const td::RunEnd end = td::run_game(stack.top(), &page.events());
    page.report_ended(end.status);
    page.wait_for_new_run();
  } catch (const td::NewRun&) {
    // The watcher picked another game, or started again.
  }
}

}  // namespace

int main() {
  const std::unique_ptr<td::WebPage> page = td::make_web_frontend();
  for (;;) {
    std::optional<td::KeyScript> script;
    std::optional<td::ContinuedGame> continued;
    if (const auto source = page->take_script()) {
      if (source->use == td::ScriptUse::watch) {
        watch_once(*page, *source);
        continue;
      }
      try {
        script = td::parse_key_script(source->text, source->name);
      } catch (const td::KeyScriptError& error) {
        page->report_script_error(error.what());
        page->wait_for_new_run();
        continue;
      }
      if (source->use == td::ScriptUse::continue_game) {
        continued = td::ContinuedGame{source->name, script->size()};
      }
    }
    while (const auto left_at = run_once(*page, script, continued)) {
      script->resize(*left_at);
      continued->key_bytes = *left_at;
    }
  }
}
