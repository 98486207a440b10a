// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a whole key: one byte, or an extended key's first byte and its
// scan code, and nothing of the key after it.
#include "core/keys.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace td {
namespace {

// Hands out the bytes it holds, one a read.
class Bytes : public Platform {
 public:
  explicit Bytes(std::deque<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  void attach_pages(const VideoPages& /*pages*/) override {}
  void set_video_mode(std::uint8_t /*mode*/) override {}
  void show_page(int /*page*/) override {}
  KeyTest test_for_key() override { return {0, !bytes_.empty()}; }
  std::uint8_t read_key_byte() override {
    const std::uint8_t byte = bytes_.front();
    bytes_.pop_front();
    return byte;
  }
  void ring_bell() override {}
  std::size_t left() const { return bytes_.size(); }

 private:
  std::deque<std::uint8_t> bytes_;
};

struct WholeKeyCase {
  const char* what;
  std::deque<std::uint8_t> bytes;
  std::uint8_t first;
  std::optional<std::uint8_t> second;
};

TEST(WholeKey, IsOneByteOrAnExtendedKeysTwoAndLeavesTheNextKey) {
  const std::vector<WholeKeyCase> cases = {
      {"a plain key", {'y', 'n'}, 'y', std::nullopt},
      {"Enter", {key::enter, 0x00, 0x48}, key::enter, std::nullopt},
      {"an extended key", {0x00, 0x48, 'n'}, 0x00, 0x48},
      {"the other prefix", {0xE0, 0x50, 'n'}, 0xE0, 0x50},
      {"a scan code that is itself a prefix", {0x00, 0xE0, 'n'}, 0x00, 0xE0},
      {"a scan code of zero", {0xE0, 0x00, 'n'}, 0xE0, 0x00},
  };
  for (const WholeKeyCase& c : cases) {
    Bytes platform(c.bytes);
    const std::size_t length = c.second ? 2 : 1;
    const KeyBytes key = read_whole_key(platform);
    EXPECT_EQ(key.first, c.first) << c.what;
    EXPECT_EQ(key.second, c.second) << c.what;
    EXPECT_EQ(platform.left(), c.bytes.size() - length) << c.what;
  }
}

}  // namespace
}  // namespace td
