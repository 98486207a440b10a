// SPDX-License-Identifier: GPL-3.0-or-later
// What the game needs of the machine it runs on, and nothing more. Every
// frontend (window, terminal, headless runner, browser) implements it.
//
// Exceptions. The game calls a frontend from its key waits and lets only
// these pass through it from a key test (test_for_key and read_key_byte);
// the game's own Restart and Leave never reach a frontend. Each ends the
// running game whole, at any depth, and reaches whoever runs it (run_game
// and the program's main):
//   ScriptEnded   the headless runner's key script has run out;
//   NewRun        the browser page asked for a fresh start;
//   KeyboardLost  the frontend can get no more keys (the terminal closed);
//   EndedBySignal the program was told to end from outside (SIGTERM, SIGHUP,
//                 SIGINT, SIGQUIT in the terminal).
// Opening a frontend is not part of this interface: its factory throws
// FrontendUnavailable when it cannot start.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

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

// The keys have run out (the headless runner at the end of its key script).
// run_game returns RunEnd::Reason::script_ended for it.
struct ScriptEnded {};

// The player asked for the program to start afresh (in the browser: "Start
// again", or a key script picked on the page). The running game is dropped
// whole; run_game lets it pass, and the browser's main starts a new run.
struct NewRun {};

// The frontend has lost its keyboard for good (the terminal it runs in has
// closed); what() says so in one line. It passes through run_game, and the
// program ends with status 1.
class KeyboardLost : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The program was told to end from outside by a signal. The game is
// dropped where it stands (its keys are saved as they were read); the
// program says what it has to say on the terminal given back and then ends
// by the same signal, so that the shell sees the signal's own status.
struct EndedBySignal {
  int signal_number;
};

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
  // happens on the host, for as long as it likes, and then reports the time
  // it blocked as empty polls, one per whole millisecond (a key that is
  // already waiting costs no empty poll); the game steps its chance counters
  // once for every poll reported. Polls answered from a key script never
  // block. May throw ScriptEnded, NewRun, KeyboardLost or EndedBySignal.
  virtual KeyTest test_for_key() = 0;
  // One byte of the waiting key: an extended key arrives as 00h, then its
  // PC scan code. May throw as test_for_key does.
  virtual std::uint8_t read_key_byte() = 0;
  virtual void ring_bell() = 0;
  // Services the host (events, display) without waiting; called for every
  // key test answered from a key script instead of the keyboard.
  virtual void pump() {}
  // Whether the frontend may look at the pages before the next key test
  // returns. While it may not (a continued game's keys replayed quietly),
  // the game may keep its drawing for later, and it draws its pages whole
  // before the first key test for which this is true again.
  virtual bool drawing_seen() const { return true; }
  // Safe to call from any thread: ends a key test that sleeps, which then
  // returns at once with the polls it blocked for and no key waiting (if
  // none is), so that a key from elsewhere (a joined player's) is read
  // without delay. A wake that finds no sleeping test ends the next one.
  // It takes no lock of its caller's and none that a key test holds while
  // it sleeps; the caller only keeps the frontend alive while it calls
  // (the network's key mailbox does so with a lock of the waker's own).
  virtual void wake() {}
  // The window's or terminal's title (hosting: the address and join code).
  virtual void set_title(const std::string& /*title*/) {}
  // A line below the game, where the frontend has room for one (the
  // terminal's row under the game's 25, when it is taller): a host's join
  // code and who joined or left. Called on the game's thread.
  virtual void set_status(const std::string& /*line*/) {}
};

}  // namespace td
