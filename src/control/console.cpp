// SPDX-License-Identifier: GPL-3.0-or-later
#include "control/console.hpp"

#include "core/keys.hpp"

namespace td {
namespace {

// The exit status of a game that leaves by Ctrl-X.
constexpr int left_status = 3;

}  // namespace

Console::Console(Platform& platform, GameEvents* events) : platform_(platform), events_(events) {
  platform_.attach_pages(screen.pages);
  if (!pages_seen()) screen.compose_later();
}

bool Console::pages_seen() const {
  return platform_.drawing_seen() || (events_ != nullptr && events_->looks_at_pages());
}

// Every key test stands for its empty polls and, when a key is waiting, the
// poll that finds it; the counters step once for each. A key of 0 (a second
// byte of 0) counts as no key.
std::uint8_t Console::wait_key() {
  if (events_) events_->wait_started(wait_count_, displayed());
  ++wait_count_;
  for (;;) {
    if (screen.composing_later() && pages_seen()) screen.compose_now();
    const KeyTest test = platform_.test_for_key();
    counters.advance(test.empty_polls);
    if (!test.key_waiting) continue;
    counters.advance(1);
    const std::uint8_t key = read_key();
    if (key == key::ctrl_x) leave_program();
    if (key == key::esc) {
      if (!players_counted) leave_program();
      players_counted = false;
      throw Restart{};
    }
    if (key == 0) continue;
    if (events_) events_->key_returned(key);
    return key;
  }
}

// An extended key is its second byte.
std::uint8_t Console::read_key() {
  const KeyBytes key = read_whole_key(platform_);
  return key.second.value_or(key.first);
}

void Console::ring_bell() {
  platform_.ring_bell();
  if (events_) events_->bell_rung();
}

std::uint8_t Console::show_error(Message message) {
  ring_bell();
  screen.print({1, 0}, message, colour::black);
  const std::uint8_t key = wait_key();
  screen.fill(Rectangle::message_band);
  return key;
}

void Console::show_draw_page() {
  displayed_page_ = screen.draw_page;
  platform_.show_page(displayed_page_);
  if (events_) events_->page_shown(displayed_page_);
}

void Console::show_and_swap_pages() {
  show_draw_page();
  const int now_hidden = other_page_;
  other_page_ = screen.draw_page;
  screen.draw_page = now_hidden;
}

void Console::draw_from_first_page() {
  screen.draw_page = 0;
  other_page_ = 0;
}

void Console::set_video_mode(std::uint8_t mode) {
  platform_.set_video_mode(mode);
  if (mode == video_mode::graphics) displayed_page_ = 0;
  if (events_) events_->video_mode_set(mode);
}

void Console::leave_program() {
  set_video_mode(video_mode::text);
  throw Leave{left_status};
}

}  // namespace td
