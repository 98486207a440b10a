// SPDX-License-Identifier: GPL-3.0-or-later
// The layers a run puts over its frontend, built from a plan: each where it
// belongs, so that the keys come in their order and the recorder sees them
// all.
#include "platform/platform_stack.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace td {
namespace {

// A keyboard with an "f" always waiting after 5 empty polls, which writes
// down what it is asked to show and sound.
class Keyboard : public Platform {
 public:
  std::vector<std::string> shown;
  void attach_pages(const VideoPages& /*pages*/) override {}
  void set_video_mode(std::uint8_t mode) override {
    shown.push_back("mode " + std::to_string(mode));
  }
  void show_page(int page) override { shown.push_back("show " + std::to_string(page)); }
  KeyTest test_for_key() override { return {5, true}; }
  std::uint8_t read_key_byte() override { return 'f'; }
  void ring_bell() override { shown.push_back("bell"); }
};

class Tokens : public KeySink {
 public:
  std::vector<std::string> recorded;
  void record(std::string_view token) override { recorded.emplace_back(token); }
};

// Writes down every key test (?), key byte and pump (p) that pass through
// it.
class Watch : public PlatformLayer {
 public:
  Watch(Platform& inner, std::string& log) : PlatformLayer(inner), log_(log) {}
  KeyTest test_for_key() override {
    log_ += '?';
    return inner_.test_for_key();
  }
  std::uint8_t read_key_byte() override {
    const std::uint8_t byte = inner_.read_key_byte();
    log_ += static_cast<char>(byte);
    return byte;
  }
  void pump() override {
    log_ += 'p';
    inner_.pump();
  }

 private:
  std::string& log_;
};

LayerMaker watch_into(std::string& log) {
  return [&log](Platform& beneath) -> std::unique_ptr<Platform> {
    return std::make_unique<Watch>(beneath, log);
  };
}

// Reads n keys from the top of the stack as the game does.
std::string read_keys(PlatformStack& stack, int n) {
  std::string keys;
  for (int i = 0; i < n; ++i) {
    if (!stack.top().test_for_key().key_waiting) break;
    keys += static_cast<char>(stack.top().read_key_byte());
  }
  return keys;
}

TEST(PlatformStack, PlaysTheReplayThenTheOwnScriptThenTheKeyboardAndRecordsThemAll) {
  Keyboard keyboard;
  Tokens tokens;
  std::string elsewhere;
  PlatformStackPlan plan;
  plan.keyboard_script = KeyScript{{1, 'k'}};
  plan.keys_from_elsewhere = watch_into(elsewhere);
  plan.replayed_keys = KeyScript{{2, 'r'}};
  plan.sinks = {&tokens};
  PlatformStack stack(keyboard, std::move(plan));

  EXPECT_EQ(read_keys(stack, 3), "rkf");
  // The keys from elsewhere stand beneath the replay (which pumps through
  // them) and over the own script and the keyboard.
  EXPECT_EQ(elsewhere, "p?k?f");
  EXPECT_EQ(tokens.recorded,
            (std::vector<std::string>{format_key_event(2, 'r'), format_key_event(1, 'k'),
                                      format_key_event(5, 'f')}));
  EXPECT_TRUE(stack.live());
}

TEST(PlatformStack, AQuietReplayShowsNothingUntilItsKeysRunOutAndIsWatchedMeanwhile) {
  Keyboard keyboard;
  std::string watched;
  PlatformStackPlan plan;
  plan.quiet_replay = true;
  plan.replay_watch = watch_into(watched);
  plan.replayed_keys = KeyScript{{0, 'a'}, {3, 'b'}};
  PlatformStack stack(keyboard, std::move(plan));

  stack.top().set_video_mode(0x10);
  EXPECT_EQ(read_keys(stack, 2), "ab");
  stack.top().ring_bell();
  EXPECT_FALSE(stack.live());
  EXPECT_TRUE(keyboard.shown.empty());
  // The replayed keys are answered above the watch, which sees a pump for
  // each of their key tests, and then the first key test past them, which
  // brings the game live.
  EXPECT_EQ(watched, "pp");
  EXPECT_EQ(read_keys(stack, 1), "f");
  EXPECT_EQ(watched, "pp?f");
  EXPECT_TRUE(stack.live());
  EXPECT_EQ(keyboard.shown, (std::vector<std::string>{"mode 16"}));
}

TEST(PlatformStack, AnEmptyPlanIsTheRecorderAlone) {
  Keyboard keyboard;
  Tokens tokens;
  PlatformStackPlan plan;
  plan.sinks = {&tokens};
  PlatformStack stack(keyboard, std::move(plan));
  stack.top().ring_bell();
  EXPECT_EQ(read_keys(stack, 1), "f");
  EXPECT_EQ(keyboard.shown, (std::vector<std::string>{"bell"}));
  EXPECT_EQ(tokens.recorded, (std::vector<std::string>{format_key_event(5, 'f')}));
  EXPECT_TRUE(stack.live());
}

}  // namespace
}  // namespace td
