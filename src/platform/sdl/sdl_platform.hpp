// SPDX-License-Identifier: GPL-3.0-or-later
// The window frontend itself (make_sdl_frontend opens one), seen by the
// window's timing benchmark.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "core/platform.hpp"
#include "platform/displayed_page.hpp"
#include "platform/frontend_options.hpp"
#include "platform/key_names.hpp"
#include "platform/sdl/sdl_frontend.hpp"
#include "platform/sdl/sdl_window_size.hpp"

namespace td {

class SdlPlatform : public Platform {
 public:
  // Opens the window; throws FrontendUnavailable when there is no display.
  explicit SdlPlatform(const FrontendOptions& options);
  ~SdlPlatform() override;
  SdlPlatform(const SdlPlatform&) = delete;
  SdlPlatform& operator=(const SdlPlatform&) = delete;

  void attach_pages(const VideoPages& pages) override;
  void set_video_mode(std::uint8_t mode) override;
  void show_page(int page) override;
  KeyTest test_for_key() override;
  std::uint8_t read_key_byte() override;
  void ring_bell() override;
  void pump() override;
  void wake() override;
  void set_title(const std::string& title) override;

  // How many pictures the window has presented so far (for the timing bench).
  std::uint64_t frames_presented() const { return frames_presented_; }

 private:
  using Clock = std::chrono::steady_clock;
  struct Bell;

  // Everything that SDL has queued, without waiting.
  void handle_queued_events();
  // Sleeps until SDL has an event (or the bell's device is due to close),
  // then handles what is queued.
  void wait_for_events();
  void handle(const SDL_Event& event);
  void queue(std::uint8_t byte) { keys_.push_back(byte); }
  void queue_pending_alt_letter();
  void toggle_fullscreen();
  bool fullscreen() const;
  WindowPlace current_place() const;
  // Keeps the window's place while it is a window, for when it leaves
  // full screen or the game ends in full screen.
  void remember_place();
  WindowState state_as_left() const;
  // Tells FrontendOptions::changed how the window would be left, when that
  // is not what it last told.
  void tell_changes();
  void toggle_sound();
  // Presents the displayed page if it changed, or the window if it needs
  // it: at once, or at most once a frame.
  void refresh(bool at_once);
  void upload_page(const VideoPage& page);
  void present();
  // The texture of the page enlarged by whole multiples, at this size;
  // false when the renderer cannot make one.
  bool prepare_scaled_texture(Area size);
  // The sound device is open only while bells ring (and a little after):
  // an open device keeps one of SDL's threads waking many times a second.
  void open_bell();
  void close_bell_when_done();
  void close_bell();
  int bell_timeout_ms() const;

  FrontendOptions options_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* page_texture_ = nullptr;    // 640 x 350, the page's own pixels
  SDL_Texture* scaled_texture_ = nullptr;  // whole multiples of it, smoothed to the window
  Area scaled_size_;
  Area largest_texture_{16384, 16384};  // what the renderer can make, when it says
  std::optional<WindowPlace> windowed_place_;
  std::optional<WindowState> told_;  // what tell_changes() last told
  std::unique_ptr<Bell> bell_;       // while the sound device is open
  bool sound_on_;                    // --mute and Ctrl+Alt+M turn it off
  bool no_sound_card_ = false;       // no sound device to open

  DisplayedPage displayed_;  // uploaded into page_texture_ when shown
  bool window_damaged_ = true;
  Clock::time_point last_present_{};
  std::uint64_t frames_presented_ = 0;

  std::deque<std::uint8_t> keys_;
  Uint32 wake_event_ = 0;  // SDL's event type for wake(); 0 when it has none
  bool woken_ = false;
  bool drop_text_ = false;                      // the text of a key already translated
  std::optional<KeyBytes> pending_alt_letter_;  // right Alt + letter, until its text shows
  SDL_Keycode pending_alt_sym_ = 0;
};

}  // namespace td
