// SPDX-License-Identifier: GPL-3.0-or-later
// A hosted game played in the page: the host's stamped keys, which the
// page's WebSocket (web_join.js) hands over, answer the key tests.
#pragma once

#include <deque>

#include "platform/key_script.hpp"
#include "platform/scripted_keys.hpp"

namespace td {

// Whether the run about to start plays a hosted game.
bool web_joined();

class WebJoinedKeys : public PlatformLayer {
 public:
  using PlatformLayer::PlatformLayer;
  KeyTest test_for_key() override;
  std::uint8_t read_key_byte() override;

 private:
  std::deque<KeyEvent> events_;
};

}  // namespace td
