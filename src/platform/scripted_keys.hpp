// SPDX-License-Identifier: GPL-3.0-or-later
// Platform layers that every frontend can be wrapped in: keys from a key
// script before the keyboard, and a recording of every key read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform.hpp"
#include "platform/key_script.hpp"

namespace td {

// A layer over a frontend that passes everything on; the layers below
// change only what they must.
class PlatformLayer : public Platform {
 public:
  explicit PlatformLayer(Platform& inner) : inner_(inner) {}

  void attach_pages(const VideoPages& pages) override { inner_.attach_pages(pages); }
  void set_video_mode(std::uint8_t mode) override { inner_.set_video_mode(mode); }
  void show_page(int page) override { inner_.show_page(page); }
  KeyTest test_for_key() override { return inner_.test_for_key(); }
  std::uint8_t read_key_byte() override { return inner_.read_key_byte(); }
  void ring_bell() override { inner_.ring_bell(); }
  void pump() override { inner_.pump(); }
  bool drawing_seen() const override { return inner_.drawing_seen(); }
  void wake() override { inner_.wake(); }
  void set_title(const std::string& title) override { inner_.set_title(title); }
  void set_status(const std::string& line) override { inner_.set_status(line); }

 protected:
  Platform& inner_;
};

// Answers the polls and key reads from a script until it runs out, then
// hands over to the frontend beneath. The script is the keys read already
// and then, when given, the keys that come (a pipe's, read as they come):
// each of those is played as soon as it is read, and a key test waits for
// the next one.
class ScriptedKeys : public PlatformLayer {
 public:
  ScriptedKeys(Platform& inner, KeyScript script, std::unique_ptr<KeyEventSource> coming = nullptr);
  ScriptedKeys(const ScriptedKeys&) = delete;  // it reads its own script in place
  ScriptedKeys& operator=(const ScriptedKeys&) = delete;

  KeyTest test_for_key() override;
  std::uint8_t read_key_byte() override;
  // Once the script has run out, the key tests reach the frontend beneath,
  // which may then show the pages; keys still to come may be the last.
  bool drawing_seen() const override;

 private:
  // The next event of the script, if any is left; its polls are set to 0
  // once a key test has answered for them.
  std::optional<KeyEvent>& next_event();

  KeyScript script_;
  KeyScript::const_iterator next_;
  std::unique_ptr<KeyEventSource> coming_;
  std::optional<KeyEvent> waiting_;
};

// Where a recording goes: a key-script token for every key read, with the
// polls that found no key before it.
class KeySink {
 public:
  virtual ~KeySink() = default;
  virtual void record(std::string_view token) = 0;
};

// Hands every key read, with the polls that found no key before it, to its
// sinks as a key script that replays the game exactly.
class KeyRecorder : public PlatformLayer {
 public:
  explicit KeyRecorder(Platform& inner) : PlatformLayer(inner) {}
  void add_sink(KeySink& sink) { sinks_.push_back(&sink); }

  KeyTest test_for_key() override;
  std::uint8_t read_key_byte() override;

 private:
  void record(const std::string& token);

  std::vector<KeySink*> sinks_;
  std::uint64_t empty_polls_ = 0;
  bool after_prefix_ = false;
  std::uint8_t prefix_ = 0;
  std::uint64_t prefix_polls_ = 0;
};

}  // namespace td
