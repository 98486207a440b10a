// SPDX-License-Identifier: GPL-3.0-or-later
// The browser frontend itself (make_web_frontend makes the one of a page).
// A key test with no key typed sleeps in the browser until an event wakes
// it, so the tab stays responsive while the game waits and an idle game
// costs no processor time. Every picture it paints is also read back as
// the text grid, which the page offers to screen readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform.hpp"
#include "platform/displayed_page.hpp"
#include "platform/web/web_frontend.hpp"
#include "screen/text_grid.hpp"

namespace td {

class WebPlatform : public Platform, public WebPage, private GameEvents, private KeySink {
 public:
  WebPlatform();
  WebPlatform(const WebPlatform&) = delete;
  WebPlatform& operator=(const WebPlatform&) = delete;

  void attach_pages(const VideoPages& pages) override;
  void set_video_mode(std::uint8_t mode) override;
  void show_page(int page) override;
  KeyTest test_for_key() override;
  std::uint8_t read_key_byte() override;
  void ring_bell() override;
  void pump() override;

  Platform& platform() override { return *this; }
  GameEvents& events() override { return *this; }
  KeySink& history() override { return *this; }
  std::optional<ScriptSource> take_script() override;
  void begin_run(const std::optional<ContinuedGame>& continued) override;
  void replay_progress(std::size_t tests_done, std::size_t total) override;
  void show_watch(const WatchView& view) override;
  void watch_taken_over(std::size_t key_bytes) override;
  void report_script_error(const std::string& message) override;
  void report_ended(int status) override;
  void wait_for_new_run() override;

 private:
  void wait_started(unsigned long n, const VideoPage& displayed) override;
  void video_mode_set(std::uint8_t mode) override;
  void record(std::string_view token) override;
  void present_if_changed();
  void yield_if_due();
  void take_typed_keys();
  std::string copy_watched_script();
  void check_new_run();
  void report_state();

  DisplayedPage displayed_;  // painted on the canvas when shown
  bool keyboard_ = false;    // the key script (if any) has run out
  bool quiet_ = false;       // a continued game replays: the page has not seen it yet
  long wait_ = -1;
  double last_yield_ms_ = 0;
  std::deque<std::uint8_t> bytes_;
  std::vector<std::uint32_t> rgba_;
  TextGridReader text_reader_;
  std::string text_;  // the text grid of the picture painted last
};

}  // namespace td
