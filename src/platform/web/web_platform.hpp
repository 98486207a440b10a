// The browser frontend: the displayed page painted on the page's canvas,
// keys from the page's keyboard events, the bell as a short tone. Every key
// test yields to the browser, so the tab stays responsive while the game
// waits and an idle game costs next to no processor time.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/platform.hpp"

namespace td {

// Thrown from a key test when the player asked for a fresh start (a key
// script picked, or "start again"): the running game is dropped whole.
struct NewRun {};

// A key script handed over by the page: from its address or a picked file.
struct ScriptSource {
  std::string name;
  std::string text;
};

class WebPlatform : public Platform {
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

  // Between runs of the game.
  std::optional<ScriptSource> take_script();
  void begin_run();
  void report_script_error(const std::string& message);
  void report_ended(int status);
  // Sleeps in the browser until the player starts the game again.
  void wait_for_new_run();
  // The n-th key wait of the run has started (for the page's status).
  void note_wait(unsigned long n);

 private:
  void present_if_changed();
  void take_typed_keys();
  void check_new_run();
  void report_state();

  const VideoPages* pages_ = nullptr;
  bool graphics_ = false;
  int displayed_ = 0;
  int presented_page_ = -1;
  std::uint64_t presented_generation_ = 0;
  bool keyboard_ = false;  // the key script (if any) has run out
  long wait_ = -1;
  double last_yield_ms_ = 0;
  std::deque<std::uint8_t> bytes_;
  std::vector<std::uint32_t> rgba_;
};

}  // namespace td
