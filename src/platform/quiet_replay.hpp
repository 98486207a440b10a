// SPDX-License-Identifier: GPL-3.0-or-later
// Continuing a saved game: while its keys are replayed the frontend shows
// nothing and sounds nothing; at the first key test past them the frontend
// is brought to where the game stands (its video mode and the page shown)
// and the game plays on live.
#pragma once

#include <optional>

#include "platform/scripted_keys.hpp"

namespace td {

// Goes between the key script of the replay and the frontend.
class QuietUntilLive : public PlatformLayer {
 public:
  using PlatformLayer::PlatformLayer;

  void set_video_mode(std::uint8_t mode) override;
  void show_page(int page) override;
  void ring_bell() override;
  void pump() override;
  KeyTest test_for_key() override;
  bool drawing_seen() const override { return live_ && inner_.drawing_seen(); }

  bool live() const { return live_; }

 private:
  void go_live();

  bool live_ = false;
  std::optional<std::uint8_t> mode_;
  int page_ = 0;
};

}  // namespace td
