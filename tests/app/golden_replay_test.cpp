// SPDX-License-Identifier: GPL-3.0-or-later
// Recorded long games (hundreds of rounds, restarts, winners, refused
// entries at every prompt) replayed against what they gave when they were
// recorded: the binary's whole event trace, byte for byte, and a digest of
// the pixels and of the text grid of every screen shown at a key wait.
//
// The games live in tests/data/golden: NAME.keys (made with td_autoplay),
// NAME.trace.gz and NAME.screens. To record them again after a deliberate
// change of what the game shows, run the test with TD_UPDATE_GOLDEN=1.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "game/run_game.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/key_script.hpp"
#include "platform/scripted_keys.hpp"
#include "platform/watched_keys.hpp"
#include "screen/text_grid.hpp"
#include "support/run_game.hpp"

namespace td::testing {
namespace {

const std::string golden_dir = std::string(TD_TEST_DATA) + "/golden/";
// Screens are digested in groups of this many key waits.
constexpr unsigned long waits_per_digest = 64;

bool updating() {
  const char* update = std::getenv("TD_UPDATE_GOLDEN");
  return update != nullptr && *update != '\0' && std::strcmp(update, "0") != 0;
}

std::string read_gzip(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) return {};
  std::string text;
  char buffer[1 << 16];
  for (int n; (n = gzread(file, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  gzclose(file);
  return text;
}

void write_gzip(const std::string& path, const std::string& text) {
  gzFile file = gzopen(path.c_str(), "wb9");
  ASSERT_NE(file, nullptr) << path;
  ASSERT_EQ(gzwrite(file, text.data(), static_cast<unsigned>(text.size())),
            static_cast<int>(text.size()));
  gzclose(file);
}

// FNV-1a over 64-bit words (bytes for the tail).
class Digest {
 public:
  void add(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes + i, 8);
      mix(word);
    }
    for (; i < size; ++i) mix(bytes[i]);
  }
  std::uint64_t value() const { return hash_; }

 private:
  void mix(std::uint64_t word) { hash_ = (hash_ ^ word) * 1099511628211ULL; }
  std::uint64_t hash_ = 14695981039346656037ULL;
};

// At every key wait, the displayed page's pixels and text grid, digested in
// groups of waits: one line "FIRST-WAIT PIXELS GRID" per group. Only the
// cells whose pixels changed since the last wait are read again.
class ScreenDigests : public GameEvents {
 public:
  void wait_started(unsigned long n, const VideoPage& displayed) override {
    if (n % waits_per_digest == 0 && n != 0) close_group();
    for (const auto& plane : displayed.planes) pixels_.add(plane.data(), plane.size());
    update_grid(displayed);
    grids_.add(grid_.data(), grid_.size());
    last_wait_ = n;
    open_ = true;
  }
  std::string finish() {
    if (open_) close_group();
    return text_.str();
  }

 private:
  static constexpr std::size_t slab = 14 * bytes_per_row;  // one cell row of a plane

  bool same_cell(const VideoPage& page, int row, int col) const {
    for (std::size_t p = 0; p < 4; ++p) {
      for (int line = 0; line < 14; ++line) {
        const auto offset = static_cast<std::size_t>((row * 14 + line) * bytes_per_row + col);
        if (page.planes[p][offset] != last_.planes[p][offset]) return false;
      }
    }
    return true;
  }

  void update_grid(const VideoPage& page) {
    for (int row = 0; row < 25; ++row) {
      const std::size_t start = static_cast<std::size_t>(row) * slab;
      bool same = seen_;
      for (std::size_t p = 0; p < 4 && same; ++p) {
        same =
            std::memcmp(page.planes[p].data() + start, last_.planes[p].data() + start, slab) == 0;
      }
      if (same) continue;
      for (int col = 0; col < 80; ++col) {
        if (seen_ && same_cell(page, row, col)) continue;
        grid_[static_cast<std::size_t>(row * 81 + col)] =
            reader_.read_cell(page, row, col).character;
      }
      grid_[static_cast<std::size_t>(row * 81 + 80)] = '\n';
      for (std::size_t p = 0; p < 4; ++p) {
        std::memcpy(last_.planes[p].data() + start, page.planes[p].data() + start, slab);
      }
    }
    seen_ = true;
  }

  void close_group() {
    char line[64];
    std::snprintf(line, sizeof line, "%05lu %016" PRIx64 " %016" PRIx64 "\n",
                  last_wait_ / waits_per_digest * waits_per_digest, pixels_.value(),
                  grids_.value());
    text_ << line;
    pixels_ = {};
    grids_ = {};
    open_ = false;
  }

  TextGridReader reader_;
  VideoPage last_;
  bool seen_ = false;
  std::string grid_ = std::string(25 * 81, ' ');
  Digest pixels_;
  Digest grids_;
  unsigned long last_wait_ = 0;
  bool open_ = false;
  std::ostringstream text_;
};

class GoldenReplay : public ::testing::TestWithParam<const char*> {
 protected:
  std::string path(const char* extension) const { return golden_dir + GetParam() + extension; }
};

TEST_P(GoldenReplay, BinaryGivesTheRecordedTraceByteForByte) {
  TempDir dir;
  const auto trace = dir.path() / "trace.txt";
  const GameRun run =
      run_binary(dir, {"--headless", "--keys", path(".keys"), "--trace", trace.string()});
  const std::string actual = read_file(trace);
  if (updating()) {
    write_gzip(path(".trace.gz"), actual);
    return;
  }
  const std::string expected = read_gzip(path(".trace.gz"));
  ASSERT_FALSE(expected.empty()) << "no recorded trace " << path(".trace.gz");
  if (actual == expected) return;
  const auto want = split_lines(expected);
  const auto got = split_lines(actual);
  std::size_t line = 0;
  while (line < want.size() && line < got.size() && want[line] == got[line]) ++line;
  FAIL() << "the trace differs first at line " << line + 1 << ": recorded \""
         << (line < want.size() ? want[line] : "(end)") << "\", now \""
         << (line < got.size() ? got[line] : "(end)") << "\" (exit status " << run.status << ")";
}

TEST_P(GoldenReplay, EveryScreenIsPixelForPixelAsRecorded) {
  HeadlessPlatform headless;
  ScriptedKeys keys(headless, load_key_script(path(".keys")));
  ScreenDigests digests;
  run_game(keys, &digests);
  const std::string actual = digests.finish();
  if (updating()) {
    std::ofstream(path(".screens"), std::ios::binary) << actual;
    return;
  }
  const auto want = split_lines(read_file(path(".screens")));
  const auto got = split_lines(actual);
  ASSERT_FALSE(want.empty()) << "no recorded screens " << path(".screens");
  for (std::size_t i = 0; i < want.size() && i < got.size(); ++i) {
    ASSERT_EQ(got[i], want[i]) << "the screens of the 64 key waits from wait "
                               << want[i].substr(0, 5)
                               << " differ (columns: first wait, pixels, text grid)";
  }
  EXPECT_EQ(got.size(), want.size()) << "the game reached a different number of key waits";
}

// A clock on which every wait of a watched game is over at once.
class InstantClock : public WatchClock {
 public:
  TimePoint now() override { return now_; }
  void wake_keyboard_at(TimePoint /*when*/) override {}
  void sleep_until(TimePoint when) override { now_ = std::max(now_, when); }

 private:
  TimePoint now_{};
};

// Watched back with nobody at the keyboard, the game reads every recorded
// key with its polls, and shows every screen it showed.
TEST_P(GoldenReplay, WatchedBackEveryScreenIsAsRecorded) {
  if (updating()) GTEST_SKIP() << "the screens are recorded by the replay";
  HeadlessPlatform headless;
  WatchedKeys keys(headless, load_key_script(path(".keys")), watch_speed::fastest,
                   std::make_unique<InstantClock>());
  ScreenDigests digests;
  run_game(keys, &digests);
  const auto want = split_lines(read_file(path(".screens")));
  const auto got = split_lines(digests.finish());
  ASSERT_FALSE(want.empty()) << "no recorded screens " << path(".screens");
  for (std::size_t i = 0; i < want.size() && i < got.size(); ++i) {
    ASSERT_EQ(got[i], want[i]) << "watched, the screens of the 64 key waits from wait "
                               << want[i].substr(0, 5) << " differ";
  }
  EXPECT_EQ(got.size(), want.size()) << "the game reached a different number of key waits";
}

INSTANTIATE_TEST_SUITE_P(RecordedGames, GoldenReplay,
                         ::testing::Values("steady_play", "computer_sometimes", "many_mistakes",
                                           "long_run_no_restarts", "left_by_ctrl_x"),
                         [](const auto& game) { return std::string(game.param); });

}  // namespace
}  // namespace td::testing
