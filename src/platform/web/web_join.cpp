// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/web/web_join.hpp"

#include <emscripten.h>

#include <array>

// clang-format off
// The joining side lives in web_join.js, handed to the program as
// Module.tdJoin.
EM_JS(int, td_js_joined, (), { return Module.tdJoin.active ? 1 : 0; });
EM_JS(int, td_js_take_event, (char* buffer, int size), {
  const token = Module.tdJoin.takeEvent();
  return token === null ? 0 : stringToUTF8(token, buffer, size);
});
// clang-format on

namespace td {

bool web_joined() { return td_js_joined() != 0; }

// The page's own key test sleeps until the page wakes it for a stamped key.
KeyTest WebJoinedKeys::test_for_key() {
  for (;;) {
    std::array<char, 64> token{};
    while (td_js_take_event(token.data(), static_cast<int>(token.size())) > 0) {
      try {
        const KeyScript key = parse_key_script(token.data(), "the host's key");
        for (const KeyEvent event : key) events_.push_back(event);
      } catch (const KeyScriptError&) {
        // Not a key: nothing to play.
      }
    }
    if (!events_.empty()) {
      const std::uint64_t polls = events_.front().polls;
      events_.front().polls = 0;
      return {polls, true};
    }
    // Keys typed here go to the host; any that reach the page's own
    // queue are not this game's.
    if (inner_.test_for_key().key_waiting) inner_.read_key_byte();
  }
}

std::uint8_t WebJoinedKeys::read_key_byte() {
  if (events_.empty()) return 0;
  const std::uint8_t byte = events_.front().byte;
  events_.pop_front();
  return byte;
}

}  // namespace td
