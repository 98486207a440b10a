// SPDX-License-Identifier: GPL-3.0-or-later
// The key events of a script, held in little memory: each is its byte and
// a varint of its poll count (two bytes for a key typed within 127 polls of
// the one before, four within 35 minutes), in blocks that are never moved,
// so that a long script grows without being copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

namespace td {

// One byte of a key, waiting after `polls` polls that find no key.
struct KeyEvent {
  std::uint64_t polls;
  std::uint8_t byte;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

class KeyScript {
 public:
  class const_iterator;
  using iterator = const_iterator;
  using value_type = KeyEvent;

  KeyScript() = default;
  KeyScript(std::initializer_list<KeyEvent> events);
  KeyScript(const KeyScript& other);
  KeyScript& operator=(const KeyScript& other);
  KeyScript(KeyScript&&) noexcept = default;
  KeyScript& operator=(KeyScript&&) noexcept = default;
  ~KeyScript() = default;

  void push_back(const KeyEvent& event);
  void append(const KeyScript& more);
  // Keeps the first count events (all of them when there are fewer).
  void resize(std::size_t count);
  // A script of the first count events.
  KeyScript first(std::size_t count) const;
  // A script of the events after the first count.
  KeyScript after(std::size_t count) const;

  std::size_t size() const { return size_; }
  // The memory the events take, in bytes.
  std::size_t bytes_held() const;
  bool empty() const { return size_ == 0; }
  KeyEvent front() const;
  const_iterator begin() const;
  const_iterator end() const;

  friend bool operator==(const KeyScript& a, const KeyScript& b);

 private:
  // The bytes of a block hold whole events; an event that would not fit
  // starts the next block. The first block starts small and grows to the
  // full size, so that a script of a few keys takes a few bytes.
  static constexpr std::size_t block_bytes = std::size_t{1} << 16;
  static constexpr std::size_t first_block_bytes = 64;
  static constexpr std::size_t most_event_bytes = 11;  // a byte and ten of varint
  struct Block {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t capacity = 0;
    std::size_t used = 0;
    std::size_t events = 0;
  };
  static bool has_room(const Block& block) {
    return block.used + most_event_bytes <= block.capacity;
  }
  Block& block_with_room();

  std::vector<Block> blocks_;
  std::size_t size_ = 0;
};

// Reads the events in order; each is decoded as it is reached.
class KeyScript::const_iterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = KeyEvent;
  using difference_type = std::ptrdiff_t;
  using pointer = const KeyEvent*;
  using reference = KeyEvent;

  const_iterator() = default;
  KeyEvent operator*() const { return event_; }
  const KeyEvent* operator->() const { return &event_; }
  const_iterator& operator++();
  const_iterator operator++(int) {
    const_iterator before = *this;
    ++*this;
    return before;
  }
  friend bool operator==(const const_iterator& a, const const_iterator& b) {
    return a.block_ == b.block_ && a.offset_ == b.offset_;
  }

 private:
  friend class KeyScript;
  const_iterator(const KeyScript* script, std::size_t block, std::size_t offset);
  void decode();

  const KeyScript* script_ = nullptr;
  std::size_t block_ = 0;
  std::size_t offset_ = 0;
  std::size_t next_offset_ = 0;
  KeyEvent event_{};
};

// How many keys a script holds as they were typed: an extended key's two
// bytes are one key.
std::size_t whole_keys_in(const KeyScript& keys);

}  // namespace td
