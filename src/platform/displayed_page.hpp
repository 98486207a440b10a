// SPDX-License-Identifier: GPL-3.0-or-later
// Which page a frontend must show, and whether its picture still shows it:
// the bookkeeping that every frontend with a screen keeps.
#pragma once

#include <cstdint>

#include "core/platform.hpp"
#include "core/video_pages.hpp"

namespace td {

class DisplayedPage {
 public:
  void attach(const VideoPages& pages) {
    pages_ = &pages;
    forget();
  }
  // Graphics (10h) displays page 0; text mode (03h) displays no page.
  void set_video_mode(std::uint8_t mode) {
    graphics_ = mode == video_mode::graphics;
    displayed_ = 0;
    forget();
  }
  void show(int page) { displayed_ = page & 1; }

  bool graphics() const { return graphics_; }
  // The displayed page; nothing in text mode or before the pages are known.
  const VideoPage* page() const {
    if (!graphics_ || pages_ == nullptr) return nullptr;
    return &(*pages_)[static_cast<std::size_t>(displayed_)];
  }
  // The displayed page when the picture no longer shows it as it is now.
  const VideoPage* changed() const {
    const VideoPage* shown = page();
    if (shown == nullptr || (shown_page_ == displayed_ && shown_generation_ == shown->generation)) {
      return nullptr;
    }
    return shown;
  }
  bool up_to_date() const { return changed() == nullptr; }

  // The picture now shows the displayed page as it is.
  void mark_shown() {
    if (const VideoPage* shown = page()) {
      shown_page_ = displayed_;
      shown_generation_ = shown->generation;
    }
  }
  // The picture is gone (cleared, resized): the page counts as changed.
  void forget() { shown_page_ = -1; }

 private:
  const VideoPages* pages_ = nullptr;
  bool graphics_ = false;
  int displayed_ = 0;
  int shown_page_ = -1;
  std::uint64_t shown_generation_ = 0;
};

}  // namespace td
