// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/key_events.hpp"

#include <algorithm>
#include <cstring>

#include "core/keys.hpp"

namespace td {
namespace {

// Room for bytes, left as it is: every byte is written before it is read.
std::unique_ptr<std::uint8_t[]> new_bytes(std::size_t count) {
  // std::make_unique would fill the array with zeros first.
  return std::unique_ptr<std::uint8_t[]>(new std::uint8_t[count]);
}

// The poll count after the byte, seven bits a byte from the lowest, the
// top bit set on every byte but the last.
std::size_t encode(const KeyEvent& event, std::uint8_t* out) {
  std::size_t n = 0;
  out[n++] = event.byte;
  std::uint64_t polls = event.polls;
  // For 300 polls the low seven bits are 0x2C, written as 0xAC, and the 2 that is left ends the
  // loop and is written as 0x02.
  while (polls >= 0x80) {
    out[n++] = static_cast<std::uint8_t>(polls | 0x80);
    polls >>= 7;
  }
  out[n++] = static_cast<std::uint8_t>(polls);
  return n;
}

// The event at in, and the bytes it takes.
std::size_t decode_at(const std::uint8_t* in, KeyEvent& event) {
  std::size_t n = 0;
  event.byte = in[n++];
  std::uint64_t polls = 0;
  // Nothing here checks the block's end: the offset must be the start of a whole event. The bytes
  // 0xAC 0x02 give 0x2C + (2 << 7) = 300.
  for (int shift = 0;; shift += 7) {
    const std::uint8_t part = in[n++];
    polls |= static_cast<std::uint64_t>(part & 0x7F) << shift;
    if ((part & 0x80) == 0) break;
  }
  event.polls = polls;
  return n;
}

}  // namespace

KeyScript::KeyScript(std::initializer_list<KeyEvent> events) {
  for (const KeyEvent& event : events) push_back(event);
}

// Each copied block is allocated at exactly its used size, so the copy holds no spare room and its
// first push_back has to grow the last block or add one.
KeyScript::KeyScript(const KeyScript& other) : size_(other.size_) {
  blocks_.reserve(other.blocks_.size());
  for (const Block& block : other.blocks_) {
    Block copy{new_bytes(block.used), block.used, block.used, block.events};
    std::memcpy(copy.bytes.get(), block.bytes.get(), block.used);
    blocks_.push_back(std::move(copy));
  }
}

KeyScript& KeyScript::operator=(const KeyScript& other) {
  // The copy is complete before it is moved in, so a failed allocation leaves this script as it
  // was.
  if (this != &other) *this = KeyScript(other);
  return *this;
}

// An event is never split between blocks. A last block that is short of room is first enlarged, up
// to block_bytes, and a new one is added only if that was not enough. The reference holds until
// blocks_ next changes.
KeyScript::Block& KeyScript::block_with_room() {
  if (!blocks_.empty() && has_room(blocks_.back())) return blocks_.back();
  if (!blocks_.empty() && blocks_.back().capacity < block_bytes) {
    Block& last = blocks_.back();
    // Doubling alone may not do for a tiny block, such as a copy holding one short event, hence
    // the second bound.
    const std::size_t capacity =
        std::min(block_bytes, std::max(2 * last.capacity, last.used + most_event_bytes));
    auto bytes = new_bytes(capacity);
    std::memcpy(bytes.get(), last.bytes.get(), last.used);
    last.bytes = std::move(bytes);
    last.capacity = capacity;
  }
  if (blocks_.empty() || !has_room(blocks_.back())) {
    const std::size_t capacity = blocks_.empty() ? first_block_bytes : block_bytes;
    blocks_.push_back({new_bytes(capacity), capacity, 0, 0});
  }
  return blocks_.back();
}

void KeyScript::push_back(const KeyEvent& event) {
  Block& block = block_with_room();
  block.used += encode(event, block.bytes.get() + block.used);
  ++block.events;
  ++size_;
}

void KeyScript::append(const KeyScript& more) {
  // Appending a script to itself would otherwise read from the blocks it is writing to.
  if (&more == this) {
    const KeyScript copy(more);
    return append(copy);
  }
  for (const KeyEvent event : more) push_back(event);
}

void KeyScript::resize(std::size_t count) {
  // Only ever shortens; a larger count adds no events.
  if (count >= size_) return;
  std::size_t before = 0;  // the events of the blocks before this one
  std::size_t block = 0;
  while (before + blocks_[block].events < count) before += blocks_[block++].events;
  // With blocks of 100 and 80 events and a count of 130, before is 100 here and 30 events of the
  // second block are kept.
  Block& last = blocks_[block];
  // Only a count of 0 gets here, since the loop moves to a further block only while before stays
  // below count.
  if (count == before) {
    blocks_.resize(block);
  } else {
    // Events differ in length, so the cut is found by decoding from the block's start.
    std::size_t offset = 0;
    KeyEvent skipped{};
    for (std::size_t i = before; i < count; ++i)
      offset += decode_at(last.bytes.get() + offset, skipped);
    last.used = offset;
    last.events = count - before;
    blocks_.resize(block + 1);
  }
  size_ = count;
}

KeyScript KeyScript::first(std::size_t count) const {
  KeyScript kept;
  std::size_t taken = 0;
  for (auto it = begin(); taken < count && it != end(); ++it, ++taken) kept.push_back(*it);
  return kept;
}

KeyScript KeyScript::after(std::size_t count) const {
  KeyScript rest;
  std::size_t skipped = 0;
  for (auto it = begin(); it != end(); ++it) {
    if (skipped < count) {
      ++skipped;
    } else {
      rest.push_back(*it);
    }
  }
  return rest;
}

std::size_t KeyScript::bytes_held() const {
  std::size_t held = blocks_.capacity() * sizeof(Block);
  for (const Block& block : blocks_) held += block.capacity;
  return held;
}

// The script must not be empty: begin() would then equal end(), where no event has been decoded.
KeyEvent KeyScript::front() const { return *begin(); }

KeyScript::const_iterator KeyScript::begin() const {
  return blocks_.empty() ? end() : const_iterator(this, 0, 0);
}

// One past the last block at offset 0, which is exactly where ++ arrives after the last event.
KeyScript::const_iterator KeyScript::end() const { return const_iterator(this, blocks_.size(), 0); }

bool operator==(const KeyScript& a, const KeyScript& b) {
  // Compares events and not blocks, as equal scripts may be divided into blocks differently.
  return a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin(), b.end());
}

KeyScript::const_iterator::const_iterator(const KeyScript* script, std::size_t block,
                                          std::size_t offset)
    : script_(script), block_(block), offset_(offset) {
  decode();
}

KeyScript::const_iterator& KeyScript::const_iterator::operator++() {
  offset_ = next_offset_;
  // Uses the block's used bytes, not its capacity, as what lies beyond them was never written.
  if (offset_ >= script_->blocks_[block_].used) {
    ++block_;
    offset_ = 0;
  }
  decode();
  return *this;
}

void KeyScript::const_iterator::decode() {
  // The end position has no block to read, so event_ is left alone.
  if (block_ >= script_->blocks_.size()) return;
  const Block& block = script_->blocks_[block_];
  next_offset_ = offset_ + decode_at(block.bytes.get() + offset_, event_);
}

std::size_t whole_keys_in(const KeyScript& keys) {
  std::size_t count = 0;
  bool second_byte = false;
  for (const KeyEvent& event : keys) {
    if (second_byte) {
      second_byte = false;
      continue;
    }
    // The byte after a starting one belongs to the same key and is skipped whatever its value. A
    // starting byte, its second and a plain key count as 2; a starting byte that ends the script
    // still counts as 1.
    second_byte = key::starts_extended_key(event.byte);
    ++count;
  }
  return count;
}

}  // namespace td
