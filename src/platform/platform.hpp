// What the game needs of the machine it runs on, and nothing more. Every
// frontend (window, terminal, headless runner, browser) implements this.
#pragma once

#include <cstdint>

#include "screen/video_pages.hpp"

namespace td {

namespace video_mode {
constexpr std::uint8_t text = 0x03;
constexpr std::uint8_t graphics = 0x10;
}  // namespace video_mode

class Platform {
 public:
  virtual ~Platform() = default;

  // The game owns the page memory; a frontend shows the displayed page from
  // it whenever the page's generation has changed.
  virtual void attach_pages(const VideoPages& pages) = 0;
  // 10h: graphics, which displays page 0; 03h: back to text on leaving.
  virtual void set_video_mode(std::uint8_t mode) = 0;
  virtual void show_page(int page) = 0;
  // Whether a key is waiting. Never blocks; a frontend may wait up to 1 ms
  // for host events inside it so that an idle game does not spin a core.
  virtual bool key_waiting() = 0;
  // One byte of the waiting key: an extended key arrives as 00h, then its
  // PC scan code.
  virtual std::uint8_t read_key_byte() = 0;
  virtual void ring_bell() = 0;
  // Services the host (events, display) without waiting; called for every
  // poll answered from a key script instead of the keyboard.
  virtual void pump() {}
};

}  // namespace td
