// SPDX-License-Identifier: GPL-3.0-or-later
// Continuing a saved game: the replay of its keys reaches the frontend as
// nothing at all, and the first key test past them brings the frontend to
// where the game stands.
#include "platform/quiet_replay.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/keys.hpp"
#include "platform/scripted_keys.hpp"

namespace td {
namespace {

// A frontend that writes down what it is asked to do.
class Witness : public Platform {
 public:
  std::vector<std::string> calls;
  void attach_pages(const VideoPages& /*pages*/) override { calls.push_back("attach"); }
  void set_video_mode(std::uint8_t mode) override {
    calls.push_back("mode " + std::to_string(mode));
  }
  void show_page(int page) override { calls.push_back("show " + std::to_string(page)); }
  KeyTest test_for_key() override {
    calls.push_back("test");
    return {5, true};
  }
  std::uint8_t read_key_byte() override {
    calls.push_back("read");
    return 'k';
  }
  void ring_bell() override { calls.push_back("bell"); }
  void pump() override { calls.push_back("pump"); }
};

TEST(QuietReplay, ShowsNothingUntilTheKeysRunOutThenWhereTheGameStands) {
  Witness frontend;
  QuietUntilLive quiet(frontend);
  ScriptedKeys keys(quiet, {{3, 'a'}, {0, 'b'}});
  Platform& game_side = keys;

  game_side.set_video_mode(0x10);
  game_side.ring_bell();
  for (const std::uint8_t expected : {'a', 'b'}) {
    ASSERT_TRUE(game_side.test_for_key().key_waiting);
    EXPECT_EQ(game_side.read_key_byte(), expected);
    game_side.show_page(1);
    game_side.ring_bell();
  }
  EXPECT_TRUE(frontend.calls.empty()) << frontend.calls.front();
  EXPECT_FALSE(quiet.live());

  // Past the replay: the mode and the page shown, then the live key test.
  const KeyTest live = game_side.test_for_key();
  EXPECT_EQ(live.empty_polls, 5u);
  EXPECT_TRUE(quiet.live());
  EXPECT_EQ(frontend.calls, (std::vector<std::string>{"mode 16", "show 1", "test"}));
  game_side.ring_bell();
  EXPECT_EQ(game_side.read_key_byte(), 'k');
  EXPECT_EQ(frontend.calls.back(), "read");
  EXPECT_EQ(frontend.calls[frontend.calls.size() - 2], "bell");
}

TEST(QuietReplay, AModeChangeDuringTheReplayShowsPageZero) {
  Witness frontend;
  QuietUntilLive quiet(frontend);
  ScriptedKeys keys(quiet, {{0, 'a'}});
  Platform& game_side = keys;
  game_side.set_video_mode(0x10);
  game_side.show_page(1);
  game_side.set_video_mode(0x10);  // a restart
  game_side.test_for_key();
  game_side.read_key_byte();
  game_side.test_for_key();
  EXPECT_EQ(frontend.calls, (std::vector<std::string>{"mode 16", "test"}));
}

}  // namespace
}  // namespace td
