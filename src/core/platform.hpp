// What the game needs of the machine it runs on, and nothing more. Every
// frontend (window, terminal, headless runner, browser) implements it.
#pragma once

#include <cstdint>

#include "core/video_pages.hpp"

namespace td {

namespace video_mode {
constexpr std::uint8_t text = 0x03;
constexpr std::uint8_t graphics = 0x10;
}  // namespace video_mode

// The answer of one key test: how many polls of the keyboard it stands for
// that found no key, and whether a key is waiting now (the poll that finds
// it is one more).
struct KeyTest {
  std::uint64_t empty_polls = 0;
  bool key_waiting = false;
};

// Thrown by a frontend from inside a key test when its keys have run out
// (the headless runner at the end of its key script); it passes through the
// game to whoever runs it. Nothing else may pass through the game.
struct ScriptEnded {};

class Platform {
 public:
  virtual ~Platform() = default;

  // The game owns the page memory; a frontend shows the displayed page from
  // it whenever the page's generation has changed.
  virtual void attach_pages(const VideoPages& pages) = 0;
  // 10h: graphics, which displays page 0; 03h: back to text on leaving.
  virtual void set_video_mode(std::uint8_t mode) = 0;
  virtual void show_page(int page) = 0;
  // Whether a key is waiting. A frontend may block here until something
  // happens on the host, and then reports the time it waited as empty polls,
  // one per whole millisecond; the game steps its chance counters once for
  // every poll reported.
  virtual KeyTest test_for_key() = 0;
  // One byte of the waiting key: an extended key arrives as 00h, then its
  // PC scan code.
  virtual std::uint8_t read_key_byte() = 0;
  virtual void ring_bell() = 0;
  // Services the host (events, display) without waiting; called for every
  // key test answered from a key script instead of the keyboard.
  virtual void pump() {}
};

}  // namespace td
