// The game's 108 indexed, length-counted texts, in one writable pool.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace td {

constexpr int message_count = 108;

// Message numbers that more than one subsystem refers to.
namespace msg {
constexpr int title = 0;
constexpr int first_name = 4;  // names of slots 0-3 are messages 4-7
constexpr int computer_name = 8;
constexpr int illegal_number = 9;
constexpr int proceed_with_game = 15;
constexpr int number_field = 30;
constexpr int whole_part = 42;      // positions 0-7 of the number field
constexpr int area_name_base = 42;  // area a's name is message 42 + a
constexpr int share_count = 56;     // positions 3-7 of the number field
constexpr int press_any_key = 57;
constexpr int first_headline = 70;
constexpr int last_headline = 104;
constexpr int opening_screen = 105;
constexpr int winner_announcement = 106;
constexpr int player_number = 107;
}  // namespace msg

class MessageTable {
 public:
  MessageTable();

  std::string_view text(int index) const {
    return {pool_.data() + offsets_[index], lengths_[index]};
  }
  std::uint16_t length(int index) const { return lengths_[index]; }
  void set_length(int index, std::uint16_t length) { lengths_[index] = length; }
  // The writable characters of an entry (the buffer entries are filled so).
  char* characters(int index) { return pool_.data() + offsets_[index]; }

  static constexpr std::size_t pool_capacity = 4096;

 private:
  std::array<std::uint16_t, message_count> offsets_{};
  std::array<std::uint16_t, message_count> lengths_{};
  std::array<char, pool_capacity> pool_{};
};

}  // namespace td
