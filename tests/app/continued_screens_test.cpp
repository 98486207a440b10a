// SPDX-License-Identifier: GPL-3.0-or-later
// A continued game goes live on the very screen the game had at that key
// wait: the recorded long games are played through once with every screen
// drawn, then continued at many of their key waits, their keys replayed
// quietly (nothing drawn that nobody sees), and the pages the frontend gets
// when the game goes live (both of them, the one shown, and the text grid
// of that one) are held to the full replay's at that wait. Played on from
// there, they end as the full replay does.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/game.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/key_script.hpp"
#include "platform/quiet_replay.hpp"
#include "platform/scripted_keys.hpp"
#include "saves/saved_games.hpp"
#include "screen/text_grid.hpp"

namespace td {
namespace {

const std::string golden_dir = std::string(TD_TEST_DATA) + "/golden/";
// The key waits at which each game is continued: about this many, evenly
// spread, and the first and the last.
constexpr unsigned long points_per_game = 40;

// Both pages and which of them is shown.
struct ScreenState {
  VideoPages pages{};
  int shown = 0;
};

// Counts the key bytes that the game reads through it.
class CountedKeys : public PlatformLayer {
 public:
  using PlatformLayer::PlatformLayer;
  std::uint8_t read_key_byte() override {
    ++read_;
    return inner_.read_key_byte();
  }
  std::size_t read() const { return read_; }

 private:
  std::size_t read_ = 0;
};

// The full replay: at every key wait, how many key bytes were read by then,
// and at the waits asked for, the pages.
class FullReplay : public GameEvents {
 public:
  FullReplay(const CountedKeys& keys, unsigned long every) : keys_(keys), every_(every) {}
  void attach(const Console& console) { console_ = &console; }

  void wait_started(unsigned long n, const VideoPage& /*displayed*/) override {
    bytes_read.push_back(keys_.read());
    if (n % every_ != 0) return;
    screens.push_back({n, {console_->screen.pages, console_->displayed_page()}});
  }
  void keep_last_wait() {
    const unsigned long last = bytes_read.size() - 1;
    if (screens.empty() || screens.back().first != last) {
      screens.push_back({last, {console_->screen.pages, console_->displayed_page()}});
    }
  }

  std::vector<std::size_t> bytes_read;  // by wait
  std::vector<std::pair<unsigned long, ScreenState>> screens;

 private:
  const CountedKeys& keys_;
  unsigned long every_;
  const Console* console_ = nullptr;
};

// The frontend of a continued game: what it is told to show, and the pages
// as they are at its first key test, which ends the run.
class LiveScreen : public HeadlessPlatform {
 public:
  void attach_pages(const VideoPages& pages) override { pages_ = &pages; }
  void set_video_mode(std::uint8_t mode) override {
    if (mode == video_mode::graphics) shown_ = 0;
  }
  void show_page(int page) override { shown_ = page; }
  KeyTest test_for_key() override {
    if (!seen) seen = ScreenState{*pages_, shown_};
    throw ScriptEnded{};
  }

  std::optional<ScreenState> seen;

 private:
  const VideoPages* pages_ = nullptr;
  int shown_ = 0;
};

std::vector<std::size_t> differing_bytes(const VideoPage& got, const VideoPage& want) {
  std::vector<std::size_t> at;
  for (std::size_t plane = 0; plane < 4; ++plane) {
    for (std::size_t i = 0; i < got.planes[plane].size() && at.size() < 3; ++i) {
      if (got.planes[plane][i] != want.planes[plane][i]) at.push_back(plane * plane_bytes + i);
    }
  }
  return at;
}

ScreenState continued_at(const KeyScript& keys, std::size_t bytes) {
  LiveScreen frontend;
  QuietUntilLive quiet(frontend);
  ScriptedKeys replayed(quiet, keys.first(bytes));
  auto game = std::make_unique<Game>(replayed);
  // With keys to replay, nothing is drawn until the game goes live.
  EXPECT_EQ(game->console().screen.composing_later(), bytes > 0);
  try {
    game->start_up();
  } catch (const ScriptEnded&) {
  } catch (const Leave&) {
  }
  EXPECT_TRUE(quiet.live());
  EXPECT_TRUE(frontend.seen.has_value()) << "the game never went live";
  return frontend.seen.value_or(ScreenState{});
}

// Continued there and played on live with the rest of the keys, to where
// they run out.
ScreenState played_on_from(const KeyScript& keys, std::size_t bytes) {
  HeadlessPlatform headless;
  ScriptedKeys rest(headless, keys.after(bytes));
  QuietUntilLive quiet(rest);
  ScriptedKeys replayed(quiet, keys.first(bytes));
  auto game = std::make_unique<Game>(replayed);
  try {
    game->start_up();
  } catch (const ScriptEnded&) {
  } catch (const Leave&) {
  }
  EXPECT_TRUE(quiet.live());
  return {game->console().screen.pages, game->console().displayed_page()};
}

void expect_same_screens(const ScreenState& got, const ScreenState& want) {
  ASSERT_EQ(got.shown, want.shown) << "the page shown";
  for (std::size_t page = 0; page < page_count; ++page) {
    const auto differ = differing_bytes(got.pages[page], want.pages[page]);
    ASSERT_TRUE(differ.empty()) << "page " << page << " differs first at byte " << differ[0]
                                << " (plane " << differ[0] / plane_bytes << ")";
  }
}

class ContinuedScreens : public ::testing::TestWithParam<const char*> {};

TEST_P(ContinuedScreens, AreTheFullReplaysAtEveryPointContinued) {
  const KeyScript keys = load_key_script(golden_dir + GetParam() + ".keys");
  // A first pass only to count the waits, so that the points spread evenly.
  unsigned long waits = 0;
  replay_keys(keys, {nullptr, [&](const Game&, std::size_t, bool) { ++waits; }, false});
  ASSERT_GT(waits, points_per_game);
  HeadlessPlatform headless;
  ScriptedKeys scripted(headless, keys);
  CountedKeys counted(scripted);
  FullReplay full(counted, waits / points_per_game);
  auto game = std::make_unique<Game>(counted, &full);
  full.attach(game->console());
  try {
    game->start_up();
  } catch (const ScriptEnded&) {
  } catch (const Leave&) {
  }
  full.keep_last_wait();
  ASSERT_GE(full.screens.size(), points_per_game);

  const TextGridReader reader;
  for (const auto& [wait, want] : full.screens) {
    SCOPED_TRACE("continued at key wait " + std::to_string(wait));
    const ScreenState got = continued_at(keys, full.bytes_read[wait]);
    expect_same_screens(got, want);
    if (HasFatalFailure()) return;
    const auto shown = static_cast<std::size_t>(want.shown);
    ASSERT_EQ(reader.read_page(got.pages[shown]), reader.read_page(want.pages[shown]));
  }

  // Played on live from a few of those points, the game draws its screens
  // from then on as it does when never stopped (the pictures it copies
  // after drawing them once among them), to the full replay's last screens.
  const ScreenState& last = full.screens.back().second;
  for (std::size_t point = 0; point < full.screens.size(); point += full.screens.size() / 4) {
    const unsigned long wait = full.screens[point].first;
    SCOPED_TRACE("played on from key wait " + std::to_string(wait));
    expect_same_screens(played_on_from(keys, full.bytes_read[wait]), last);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(RecordedGames, ContinuedScreens,
                         ::testing::Values("steady_play", "computer_sometimes", "many_mistakes",
                                           "long_run_no_restarts", "left_by_ctrl_x"),
                         [](const auto& game) { return std::string(game.param); });

}  // namespace
}  // namespace td
