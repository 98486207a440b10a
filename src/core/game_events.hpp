// SPDX-License-Identifier: GPL-3.0-or-later
// What the game reports as it runs, for the event trace and the screen dumps.
#pragma once

#include <cstdint>

#include "core/video_pages.hpp"

namespace td {

class GameEvents {
 public:
  virtual ~GameEvents() = default;
  virtual void video_mode_set(std::uint8_t /*mode*/) {}
  virtual void page_shown(int /*page*/) {}
  virtual void bell_rung() {}
  // The n-th wait_key of the run (from 0) starts, before its first poll.
  virtual void wait_started(unsigned long /*n*/, const VideoPage& /*displayed*/) {}
  virtual void key_returned(std::uint8_t /*key*/) {}
  // Whether wait_started looks at the displayed page. When nothing does and
  // the frontend does not either, the game may leave its pages undrawn.
  virtual bool looks_at_pages() const { return true; }
};

}  // namespace td
