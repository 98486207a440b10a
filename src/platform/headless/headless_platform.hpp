// SPDX-License-Identifier: GPL-3.0-or-later
// The headless frontend itself, a plain value that tests and benchmarks
// build where they need a game without a screen.
#pragma once

#include "core/platform.hpp"

namespace td {

class HeadlessPlatform : public Platform {
 public:
  void attach_pages(const VideoPages& /*pages*/) override {}
  void set_video_mode(std::uint8_t /*mode*/) override {}
  void show_page(int /*page*/) override {}
  KeyTest test_for_key() override { throw ScriptEnded{}; }
  std::uint8_t read_key_byte() override { throw ScriptEnded{}; }
  void ring_bell() override {}
};

}  // namespace td
