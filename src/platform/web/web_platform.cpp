// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/web/web_platform.hpp"

#include <emscripten.h>

#include <array>
#include <utility>

#include "core/page_pixels.hpp"
#include "platform/blocked_time.hpp"
#include "platform/web/web_keys.hpp"

// The page side lives in web_host.js, whose host the page hands to the
// program as Module.tdHost; these are the calls into it. The host deals in
// strings and arrays, and the bytes of the program's memory are read and
// written here.
// clang-format off
EM_JS(void, td_js_install, (), { Module.tdHost.install(); });
EM_JS(int, td_js_take_key, (char* buffer, int size), {
  const key = Module.tdHost.takeKey();
  return key === null ? 0 : stringToUTF8(key, buffer, size);
});
EM_JS(int, td_js_frame_ready, (), { return Module.tdHost.frameReady ? 1 : 0; });
EM_JS(void, td_js_request_frame, (), { Module.tdHost.requestFrame(); });
EM_JS(void, td_js_present, (const void* rgba, int bytes),
      { Module.tdHost.present(HEAPU8.subarray(rgba, rgba + bytes)); });
EM_JS(void, td_js_screen_text, (const char* text), { Module.tdHost.screenText(UTF8ToString(text)); });
EM_JS(void, td_js_blank, (), { Module.tdHost.blank(); });
EM_JS(void, td_js_bell, (), { Module.tdHost.bell(); });
EM_JS(int, td_js_script_length, (), { return Module.tdHost.scriptLength(); });
EM_JS(int, td_js_copy_script, (char* name, int name_size, char* text, int text_size), {
  const script = Module.tdHost.takeScript();
  stringToUTF8(script.name, name, name_size);
  return stringToUTF8(script.text, text, text_size);
});
EM_JS(int, td_js_script_continues, (), { return Module.tdHost.scriptContinues() ? 1 : 0; });
EM_JS(int, td_js_watched_length, (), { return Module.tdHost.watchedLength(); });
EM_JS(int, td_js_copy_watched, (char* text, int text_size),
      { return stringToUTF8(Module.tdHost.takeWatched(), text, text_size); });
EM_JS(int, td_js_watch_speed, (), { return Module.tdHost.watchSpeed(); });
EM_JS(void, td_js_watch_view, (int speed, int paused, int at_end, int taken_over),
      { Module.tdHost.watchView(speed, paused !== 0, at_end !== 0, taken_over !== 0); });
EM_JS(void, td_js_watch_taken_over, (double key_bytes),
      { Module.tdHost.watchTakenOver(key_bytes); });
EM_JS(int, td_js_take_alarm, (), { return Module.tdHost.takeAlarm() ? 1 : 0; });
EM_JS(int, td_js_take_new_run, (), { return Module.tdHost.takeNewRun() ? 1 : 0; });
EM_JS(void, td_js_begin_run, (const char* continued, double key_bytes, int watched),
      { Module.tdHost.beginRun(continued ? UTF8ToString(continued) : null, key_bytes, watched !== 0); });
EM_JS(void, td_js_replay_progress, (double done, double total),
      { Module.tdHost.replayProgress(done, total); });
EM_JS(void, td_js_live, (), { Module.tdHost.live(); });
EM_JS(void, td_js_record_key, (const char* token, int length),
      { Module.tdHost.recordKey(UTF8ToString(token, length)); });
EM_JS(void, td_js_game_started, (), { Module.tdHost.gameStarted(); });
EM_JS(void, td_js_script_error, (const char* message),
      { Module.tdHost.scriptError(UTF8ToString(message)); });
EM_JS(void, td_js_ended, (int status), { Module.tdHost.ended(status); });
EM_ASYNC_JS(void, td_js_idle, (), { await Module.tdHost.idle(); });
EM_JS(int, td_js_take_woken, (), { return Module.tdJoin.takeWoken() ? 1 : 0; });
EM_JS(void, td_js_state, (int wait, int keyboard, int up_to_date),
      { Module.tdHost.setState(wait, keyboard !== 0, up_to_date !== 0); });
// clang-format on

namespace td {
namespace {

// The longest stretch without the browser while keys come from a script or
// a continued game replays.
constexpr double yield_interval_ms = 16;

// The EGA palette as canvas pixels: bytes R, G, B, A in memory.
constexpr std::array<std::uint32_t, 16> canvas_palette = [] {
  std::array<std::uint32_t, 16> out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::uint32_t rgb = ega_palette[i];
    out[i] = 0xFF000000u | (rgb & 0xFFu) << 16 | (rgb & 0xFF00u) | (rgb >> 16 & 0xFFu);
  }
  return out;
}();

}  // namespace

WebPlatform::WebPlatform() : rgba_(static_cast<std::size_t>(screen_width * screen_height)) {
  td_js_install();
  last_yield_ms_ = emscripten_get_now();
}

void WebPlatform::attach_pages(const VideoPages& pages) { displayed_.attach(pages); }

void WebPlatform::set_video_mode(std::uint8_t mode) {
  displayed_.set_video_mode(mode);
  if (displayed_.graphics()) {
    // Going live after a quiet replay, the page to show follows: the key
    // test paints it.
    if (!quiet_) present_if_changed();
  } else {
    text_.clear();
    td_js_blank();
  }
}

void WebPlatform::show_page(int page) { displayed_.show(page); }

// With no key typed, the test sleeps in the browser, with no timer, until
// a key press, a frame falling due (to present what the game drew) or a
// request to start again wakes it; under a watched game, also its alarm,
// when the next recorded key is due.
KeyTest WebPlatform::test_for_key() {
  check_new_run();
  if (quiet_) {
    // The continued game's replay is over: from here on the page sees it.
    quiet_ = false;
    td_js_live();
  }
  keyboard_ = true;
  present_if_changed();
  take_typed_keys();
  if (!bytes_.empty()) return {0, true};
  report_state();
  const BlockedTime blocked;
  while (bytes_.empty() && td_js_take_alarm() == 0) {
    td_js_idle();
    check_new_run();
    present_if_changed();
    take_typed_keys();
    if (td_js_take_woken() != 0) break;  // a hosted game's key has come
  }
  last_yield_ms_ = emscripten_get_now();
  return {blocked.polls(), !bytes_.empty()};
}

std::uint8_t WebPlatform::read_key_byte() {
  take_typed_keys();
  if (bytes_.empty()) return 0;  // counts as no key
  const std::uint8_t byte = bytes_.front();
  bytes_.pop_front();
  return byte;
}

void WebPlatform::ring_bell() { td_js_bell(); }

void WebPlatform::pump() {
  check_new_run();
  present_if_changed();
  yield_if_due();
}

void WebPlatform::replay_progress(std::size_t tests_done, std::size_t total) {
  check_new_run();
  if (emscripten_get_now() - last_yield_ms_ < yield_interval_ms) return;
  td_js_replay_progress(static_cast<double>(tests_done), static_cast<double>(total));
  yield_if_due();
}

// Lets the browser run (events, painting) at most every yield_interval_ms.
void WebPlatform::yield_if_due() {
  if (emscripten_get_now() - last_yield_ms_ < yield_interval_ms) return;
  emscripten_sleep(0);
  last_yield_ms_ = emscripten_get_now();
}

std::optional<ScriptSource> WebPlatform::take_script() {
  const int length = td_js_script_length();
  if (length < 0) return std::nullopt;
  constexpr int name_size = 256;
  std::string name(name_size, '\0');
  // UTF-8 takes at most three bytes for each UTF-16 unit, plus the final 0.
  std::string text(static_cast<std::size_t>(length) * 3 + 1, '\0');
  const int written =
      td_js_copy_script(name.data(), name_size, text.data(), static_cast<int>(text.size()));
  ScriptSource source{name, text, ScriptUse::replay, {}, 1};
  source.name.resize(source.name.find('\0'));
  source.text.resize(static_cast<std::size_t>(written));
  if (td_js_script_continues() != 0) source.use = ScriptUse::continue_game;
  if (td_js_watched_length() >= 0) {
    source.use = ScriptUse::watch;
    source.watched = copy_watched_script();
    source.watch_speed = td_js_watch_speed();
  }
  return source;
}

std::string WebPlatform::copy_watched_script() {
  const int length = td_js_watched_length();
  std::string text(static_cast<std::size_t>(length) * 3 + 1, '\0');
  const int written = td_js_copy_watched(text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(written));
  return text;
}

void WebPlatform::begin_run(const std::optional<ContinuedGame>& continued) {
  bytes_.clear();
  keyboard_ = false;
  quiet_ = continued.has_value();
  wait_ = -1;
  displayed_.set_video_mode(video_mode::text);
  text_.clear();
  td_js_begin_run(continued ? continued->name.c_str() : nullptr,
                  continued ? static_cast<double>(continued->key_bytes) : 0,
                  continued && continued->watched ? 1 : 0);
  last_yield_ms_ = emscripten_get_now();
  report_state();
}

void WebPlatform::show_watch(const WatchView& view) {
  td_js_watch_view(view.speed, view.paused ? 1 : 0, view.at_end ? 1 : 0, view.taken_over ? 1 : 0);
}

void WebPlatform::watch_taken_over(std::size_t key_bytes) {
  td_js_watch_taken_over(static_cast<double>(key_bytes));
}

void WebPlatform::report_script_error(const std::string& message) {
  td_js_script_error(message.c_str());
}

void WebPlatform::report_ended(int status) { td_js_ended(status); }

void WebPlatform::wait_for_new_run() {
  while (td_js_take_new_run() == 0) td_js_idle();
}

void WebPlatform::wait_started(unsigned long n, const VideoPage& /*displayed*/) {
  wait_ = static_cast<long>(n);
  report_state();
}

void WebPlatform::video_mode_set(std::uint8_t mode) {
  if (mode == video_mode::graphics) td_js_game_started();
}

void WebPlatform::record(std::string_view token) {
  td_js_record_key(token.data(), static_cast<int>(token.size()));
}

void WebPlatform::present_if_changed() {
  const VideoPage* page = displayed_.changed();
  if (page == nullptr) return;
  if (td_js_frame_ready() == 0) {
    td_js_request_frame();
    return;
  }
  paint_page(*page, canvas_palette, rgba_.data(), screen_width);
  td_js_present(rgba_.data(), static_cast<int>(rgba_.size() * sizeof(std::uint32_t)));
  std::string text = text_reader_.read_page(*page);
  if (text != text_) {
    text_ = std::move(text);
    td_js_screen_text(text_.c_str());
  }
  displayed_.mark_shown();
  report_state();
}

void WebPlatform::take_typed_keys() {
  std::array<char, 32> name{};
  while (td_js_take_key(name.data(), static_cast<int>(name.size())) > 0) {
    const auto key = web_key_bytes(name.data());
    if (!key) continue;
    bytes_.push_back(key->first);
    if (key->second) bytes_.push_back(*key->second);
  }
}

void WebPlatform::check_new_run() {
  if (td_js_take_new_run() != 0) throw NewRun{};
}

void WebPlatform::report_state() {
  td_js_state(static_cast<int>(wait_), keyboard_ ? 1 : 0, displayed_.up_to_date() ? 1 : 0);
}

std::unique_ptr<WebPage> make_web_frontend() { return std::make_unique<WebPlatform>(); }

}  // namespace td
