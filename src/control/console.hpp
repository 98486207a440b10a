// SPDX-License-Identifier: GPL-3.0-or-later
// What the game has of the machine while it runs: the two pages it draws
// into and which of them is shown, the keyboard, with the chance counters
// that step while it waits for a key, and the bell. Ctrl-X and Esc act
// inside the key wait, by throwing Leave or Restart.
#pragma once

#include <cstdint>

#include "control/chance_counters.hpp"
#include "core/game_events.hpp"
#include "core/platform.hpp"
#include "screen/screen.hpp"

namespace td {

// Abandons whatever is in progress, at any depth, for the top of start-up.
struct Restart {};
// Ends the program; status is its exit status.
struct Leave {
  int status;
};

class Console {
 public:
  explicit Console(Platform& platform, GameEvents* events = nullptr);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  Screen screen;
  ChanceCounters counters;
  // Esc restarts the game once the players are counted, and leaves it before.
  bool players_counted = false;

  // The next key. The counters step once for every poll until it comes.
  std::uint8_t wait_key();
  void ring_bell();
  // The error line: the bell, the message on row 1 over the message band,
  // a key, and the band painted again. The key is the dialogue's next input.
  std::uint8_t show_error(Message message);

  // Shows the page being drawn.
  void show_draw_page();
  // Shows the page being drawn and draws into the other one from now on.
  void show_and_swap_pages();
  // Draws into page 0 with page 0 the other page, as at start-up.
  void draw_from_first_page();
  int displayed_page() const { return displayed_page_; }
  const VideoPage& displayed() const {
    return screen.pages[static_cast<std::size_t>(displayed_page_)];
  }

  void set_video_mode(std::uint8_t mode);
  // Back to the text screen, and out with the game's own exit status.
  [[noreturn]] void leave_program();

 private:
  std::uint8_t read_key();
  // Whether the frontend or the events may look at the pages: until then,
  // what is drawn is kept and drawn later.
  bool pages_seen() const;

  Platform& platform_;
  GameEvents* events_;
  int other_page_ = 0;
  int displayed_page_ = 0;
  unsigned long wait_count_ = 0;  // key waits since the program started
};

}  // namespace td
