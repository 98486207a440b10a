// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/quiet_replay.hpp"

namespace td {

// Until a key test gets down to this layer, mode and page changes are only remembered and bells
// and pumps dropped; go_live then hands over the last mode and page, and later calls pass straight
// through.
void QuietUntilLive::set_video_mode(std::uint8_t mode) {
  if (live_) return inner_.set_video_mode(mode);
  mode_ = mode;
  page_ = 0;  // a mode change shows page 0
}

void QuietUntilLive::show_page(int page) {
  if (live_) return inner_.show_page(page);
  page_ = page;
}

void QuietUntilLive::ring_bell() {
  if (live_) inner_.ring_bell();
}

void QuietUntilLive::pump() {
  if (live_) inner_.pump();
}

KeyTest QuietUntilLive::test_for_key() {
  if (!live_) go_live();
  return inner_.test_for_key();
}

void QuietUntilLive::go_live() {
  live_ = true;
  if (!mode_) return;
  inner_.set_video_mode(*mode_);
  // Page 0 already shows after the mode change.
  if (page_ != 0) inner_.show_page(page_);
}

}  // namespace td
