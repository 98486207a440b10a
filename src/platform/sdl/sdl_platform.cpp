// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sdl/sdl_platform.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <iostream>
#include <string>

#include "core/page_pixels.hpp"
#include "platform/blocked_time.hpp"
#include "platform/sdl/sdl_keys.hpp"
#include "platform/sdl/sdl_window_size.hpp"

namespace td {
namespace {

constexpr const char* window_title = "Tickertape Duel";
// The monitors of the time showed the 350 lines at the 4:3 shape of a
// 640 x 480 picture.
constexpr int tall_height = 480;
// While keys are waiting (or come from a key script), changes to the
// displayed page are presented at most this often; before the key test
// sleeps, at once.
constexpr auto frame_time = std::chrono::milliseconds(16);

// The bell: a square wave as the PC speaker gives it, short and not loud.
constexpr int bell_frequency = 896;
constexpr int bell_milliseconds = 150;
constexpr std::int16_t bell_amplitude = 4000;
// The sound device stays open this long after a bell has died away, so that
// the bells of a game in play do not open it again every time.
constexpr auto bell_linger = std::chrono::seconds(2);

std::string one_line(const char* text) {
  std::string line = text ? text : "";
  std::replace_if(
      line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return line.empty() ? "no reason given" : line;
}

int picture_height(const FrontendOptions& options) {
  return options.square_pixels ? screen_height : tall_height;
}

// The usable area of the screen the window opens on (without panels and
// docks); as large as the window could want when the screen does not say.
SDL_Rect usable_area() {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) {
    usable = {0, 0, screen_width * 16, tall_height * 16};
  }
  return usable;
}

// The window manager's frame around the window, known once the window is
// shown and its events are read.
struct Frame {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
};

Frame frame_of(SDL_Window* window) {
  SDL_PumpEvents();
  Frame frame;
  if (SDL_GetWindowBordersSize(window, &frame.top, &frame.left, &frame.bottom, &frame.right) != 0) {
    return {};
  }
  return {std::max(0, frame.top), std::max(0, frame.left), std::max(0, frame.bottom),
          std::max(0, frame.right)};
}

// The room for the window's inside on the usable area.
Area room_inside(const SDL_Rect& usable, const Frame& frame) {
  return {usable.w - frame.left - frame.right, usable.h - frame.top - frame.bottom};
}

// Moves the window's inside to x, y. Window managers differ in whether
// they put the inside or the frame where a window asks to be (SDL's move
// waits for the window manager's answer): where the window came out is
// read back, and what it is off by taken back once.
void move_inside_to(SDL_Window* window, int x, int y) {
  SDL_SetWindowPosition(window, x, y);
  if ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return;
  int got_x = x;
  int got_y = y;
  SDL_GetWindowPosition(window, &got_x, &got_y);
  if (got_x != x || got_y != y) SDL_SetWindowPosition(window, 2 * x - got_x, 2 * y - got_y);
}

// The window at this size, its inside and frame centred on the usable area.
void centre_window(SDL_Window* window, Area size, const SDL_Rect& usable, const Frame& frame) {
  const Area room = room_inside(usable, frame);
  SDL_SetWindowSize(window, size.width, size.height);
  move_inside_to(window, usable.x + frame.left + (room.width - size.width) / 2,
                 usable.y + frame.top + (room.height - size.height) / 2);
}

// The window as large as the scale asked for (or the picture's shape as
// large as fits) with its frame, centred; says so in one line when --scale
// asked for more than fits.
void fit_window(SDL_Window* window, Area picture, const SDL_Rect& usable, int requested_scale) {
  const Frame frame = frame_of(window);
  const Area room = room_inside(usable, frame);
  const StartingSize start = starting_size(picture, room, requested_scale);
  centre_window(window, start.size, usable, frame);
  if (start.reduced) {
    std::cerr << "tickertape-duel: " << reduced_scale_note(requested_scale, start, room) << '\n';
  }
}

// Whether the window's inside lies wholly on the usable area.
bool within(const WindowPlace& place, const SDL_Rect& usable) {
  return place.x >= usable.x && place.y >= usable.y &&
         place.x + place.width <= usable.x + usable.w &&
         place.y + place.height <= usable.y + usable.h;
}

// Puts the window where the player left it, made to fit the room with its
// frame, and centred when it would not be on the screen.
void place_window(SDL_Window* window, WindowPlace place, const SDL_Rect& usable, Area minimum) {
  const Frame frame = frame_of(window);
  const Area size =
      remembered_size({place.width, place.height}, room_inside(usable, frame), minimum);
  place.width = size.width;
  place.height = size.height;
  if (!within(place, usable)) {
    centre_window(window, size, usable, frame);
    return;
  }
  SDL_SetWindowSize(window, size.width, size.height);
  move_inside_to(window, place.x, place.y);
}

// The window's icon, drawn by the program (FrontendOptions::icon_pixels).
void set_icon(SDL_Window* window, const FrontendOptions& options) {
  const int size = options.icon_size;
  if (size <= 0 || options.icon_pixels.size() != static_cast<std::size_t>(size) * size) return;
  std::vector<std::uint32_t> pixels = options.icon_pixels;
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
      pixels.data(), size, size, 32, size * static_cast<int>(sizeof(std::uint32_t)),
      SDL_PIXELFORMAT_ARGB8888);
  if (!icon) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

}  // namespace

struct SdlPlatform::Bell {
  SDL_AudioDeviceID device = 0;
  int rate = 0;
  Clock::time_point close_at{};
  // Both guarded by the audio device's lock.
  int samples_left = 0;
  std::int64_t sample = 0;

  static void fill(void* user, Uint8* stream, int length) {
    auto& bell = *static_cast<Bell*>(user);
    auto* out = reinterpret_cast<std::int16_t*>(stream);
    const int count = length / static_cast<int>(sizeof(std::int16_t));
    for (int i = 0; i < count; ++i) {
      std::int16_t value = 0;
      if (bell.samples_left > 0) {
        --bell.samples_left;
        const bool high = (bell.sample++ * 2 * bell_frequency / bell.rate) % 2 == 0;
        value = high ? bell_amplitude : static_cast<std::int16_t>(-bell_amplitude);
      }
      out[i] = value;
    }
  }
};

SdlPlatform::SdlPlatform(const FrontendOptions& options)
    : options_(options), sound_on_(!options.mute) {
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  // A game that waits for a player's key does not keep the screen awake.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    const std::string reason = one_line(SDL_GetError());
    SDL_Quit();
    throw FrontendUnavailable("no display to open a window on: " + reason +
                              "; play in the terminal with --frontend term");
  }
  const SDL_Rect usable = usable_area();
  const Area picture{screen_width, picture_height(options)};
  const Area minimum{screen_width / 4, picture_height(options) / 4};
  const StartingSize start = starting_size(picture, {usable.w, usable.h}, options.scale);
  const bool remembered = options.place && options.scale == 0;
  Area size = start.size;
  int x = SDL_WINDOWPOS_CENTERED;
  int y = SDL_WINDOWPOS_CENTERED;
  if (remembered) {
    size = remembered_size({options.place->width, options.place->height}, {usable.w, usable.h},
                           minimum);
    if (within(*options.place, usable)) {
      x = options.place->x;
      y = options.place->y;
    }
  }
  window_ = SDL_CreateWindow(window_title, x, y, size.width, size.height,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  // The renderer first: making it may make the window afresh, which would
  // lose the place that it is given.
  if (window_) {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  }
  // Placed as a window first, even when it starts in full screen: where a
  // window manager has put it is where it comes back to from full screen.
  if (renderer_) {
    if (remembered) {
      place_window(window_, *options.place, usable, minimum);
    } else {
      fit_window(window_, picture, usable, options.scale);
    }
    set_icon(window_, options);
    windowed_place_ = current_place();
    if (options.fullscreen) SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
  if (renderer_) {
    page_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_STREAMING, screen_width, screen_height);
  }
  if (!page_texture_) {
    const std::string reason = one_line(SDL_GetError());
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
    throw FrontendUnavailable("cannot open a window here: " + reason +
                              "; play in the terminal with --frontend term");
  }
  SDL_SetTextureScaleMode(page_texture_, SDL_ScaleModeNearest);
  SDL_SetTextureBlendMode(page_texture_, SDL_BLENDMODE_NONE);
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_, &info) == 0 && info.max_texture_width > 0 &&
      info.max_texture_height > 0) {
    largest_texture_ = {info.max_texture_width, info.max_texture_height};
  }
  SDL_SetWindowMinimumSize(window_, minimum.width, minimum.height);
  SDL_StartTextInput();
  const Uint32 wake_event = SDL_RegisterEvents(1);
  if (wake_event != static_cast<Uint32>(-1)) wake_event_ = wake_event;
  // The window shows at once; the sound device, which can take a while to
  // find, is opened after the first frame, ready for the first bell.
  present();
  open_bell();
  tell_changes();
}

// Off, the sound device goes at once; on again, the bell says so.
void SdlPlatform::toggle_sound() {
  sound_on_ = !sound_on_;
  if (sound_on_) {
    ring_bell();
  } else if (bell_) {
    close_bell();
  }
}

SdlPlatform::~SdlPlatform() {
  if (options_.closing) options_.closing(state_as_left());
  if (bell_) SDL_CloseAudioDevice(bell_->device);
  if (SDL_WasInit(SDL_INIT_AUDIO) != 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (scaled_texture_) SDL_DestroyTexture(scaled_texture_);
  SDL_DestroyTexture(page_texture_);
  SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
  SDL_Quit();
}

void SdlPlatform::attach_pages(const VideoPages& pages) { displayed_.attach(pages); }

void SdlPlatform::set_video_mode(std::uint8_t mode) {
  displayed_.set_video_mode(mode);
  window_damaged_ = true;  // text mode shows a black window
  refresh(true);
}

void SdlPlatform::show_page(int page) {
  displayed_.show(page);
  refresh(true);
}

// With nothing waiting, the picture is brought up to date and the test
// sleeps in SDL's event queue until a key comes; window events in between
// (exposure, resizing, Alt+Enter, the sound device to close) are handled as
// they come.
KeyTest SdlPlatform::test_for_key() {
  handle_queued_events();
  close_bell_when_done();
  if (!keys_.empty()) {
    refresh(false);
    return {0, true};
  }
  refresh(true);
  const BlockedTime blocked;
  while (keys_.empty() && !woken_) {
    wait_for_events();
    close_bell_when_done();
    refresh(true);
  }
  woken_ = false;
  return {blocked.polls(), !keys_.empty()};
}

// SDL_PushEvent may be called from any thread.
void SdlPlatform::wake() {
  if (wake_event_ == 0) return;
  SDL_Event event{};
  event.type = wake_event_;
  SDL_PushEvent(&event);
}

void SdlPlatform::set_title(const std::string& title) {
  SDL_SetWindowTitle(window_, title.c_str());
}

std::uint8_t SdlPlatform::read_key_byte() {
  if (keys_.empty()) return 0;
  const std::uint8_t byte = keys_.front();
  keys_.pop_front();
  return byte;
}

void SdlPlatform::ring_bell() {
  if (!sound_on_) return;
  if (!bell_) open_bell();
  if (!bell_) return;
  SDL_LockAudioDevice(bell_->device);
  bell_->samples_left = bell_->rate * bell_milliseconds / 1000;
  bell_->sample = 0;
  SDL_UnlockAudioDevice(bell_->device);
  SDL_PauseAudioDevice(bell_->device, 0);
  bell_->close_at = Clock::now() + std::chrono::milliseconds(bell_milliseconds) + bell_linger;
}

void SdlPlatform::pump() {
  handle_queued_events();
  close_bell_when_done();
  refresh(false);
}

void SdlPlatform::handle_queued_events() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) handle(event);
  queue_pending_alt_letter();
  tell_changes();
}

void SdlPlatform::wait_for_events() {
  const int timeout = bell_timeout_ms();
  SDL_Event event;
  if (SDL_WaitEventTimeout(&event, timeout)) {
    handle(event);
  } else if (timeout < 0) {
    // Waiting without end fails only when SDL's event queue is gone: a
    // short sleep keeps that from turning into a busy loop.
    SDL_Delay(1);
  }
  handle_queued_events();
}

void SdlPlatform::open_bell() {
  if (!sound_on_ || no_sound_card_) return;
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    no_sound_card_ = true;
    return;
  }
  auto bell = std::make_unique<Bell>();
  SDL_AudioSpec wanted{};
  wanted.freq = 44100;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = 512;
  wanted.callback = &Bell::fill;
  wanted.userdata = bell.get();
  SDL_AudioSpec got{};
  bell->device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (bell->device == 0) {
    // No sound card: the bell is silent, which is no error.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    no_sound_card_ = true;
    return;
  }
  bell->rate = got.freq > 0 ? got.freq : wanted.freq;
  bell->close_at = Clock::now() + bell_linger;
  bell_ = std::move(bell);
}

// Closes the sound device, and SDL's sound with it, once the last bell has
// died away and lingered.
void SdlPlatform::close_bell_when_done() {
  if (bell_ && Clock::now() >= bell_->close_at) close_bell();
}

void SdlPlatform::close_bell() {
  SDL_CloseAudioDevice(bell_->device);
  bell_.reset();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int SdlPlatform::bell_timeout_ms() const {
  if (!bell_) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(bell_->close_at - Clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(1, left.count()));
}

void SdlPlatform::handle(const SDL_Event& event) {
  if (wake_event_ != 0 && event.type == wake_event_) {
    woken_ = true;
    return;
  }
  switch (event.type) {
    case SDL_QUIT:
      // Closing the window leaves the game as Ctrl-X does, through its own
      // key wait.
      queue(key::ctrl_x);
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_MOVED:
          remember_place();
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          remember_place();
          window_damaged_ = true;
          break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
          window_damaged_ = true;
          break;
        default:
          break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
      // The scaled picture is drawn afresh from the page at every present.
      window_damaged_ = true;
      break;
    case SDL_KEYDOWN: {
      queue_pending_alt_letter();
      drop_text_ = false;
      const KeyTranslation translation =
          translate_key_down(event.key.keysym.sym, event.key.keysym.mod);
      switch (translation.kind) {
        case KeyTranslation::Kind::none:
          break;
        case KeyTranslation::Kind::fullscreen_toggle:
          if (!event.key.repeat) toggle_fullscreen();
          drop_text_ = true;
          break;
        case KeyTranslation::Kind::sound_toggle:
          if (!event.key.repeat) toggle_sound();
          drop_text_ = true;
          break;
        case KeyTranslation::Kind::bytes:
          queue(translation.key.first);
          if (translation.key.second) queue(*translation.key.second);
          drop_text_ = true;
          break;
        case KeyTranslation::Kind::right_alt_letter:
          pending_alt_letter_ = translation.key;
          pending_alt_sym_ = event.key.keysym.sym;
          break;
      }
      break;
    }
    case SDL_TEXTINPUT: {
      const std::string_view text = event.text.text;
      if (pending_alt_letter_) {
        // Right Alt typed its own letter: Alt with the letter. Anything else
        // is AltGr typing a character of the layout.
        const bool same_letter =
            text.size() == 1 &&
            std::tolower(static_cast<unsigned char>(text[0])) == static_cast<int>(pending_alt_sym_);
        if (same_letter) {
          queue_pending_alt_letter();
          break;
        }
        pending_alt_letter_.reset();
      }
      if (drop_text_) {
        drop_text_ = false;
        break;
      }
      for (const std::uint8_t byte : translate_text(text)) queue(byte);
      break;
    }
    default:
      break;
  }
}

void SdlPlatform::queue_pending_alt_letter() {
  if (!pending_alt_letter_) return;
  queue(pending_alt_letter_->first);
  queue(*pending_alt_letter_->second);
  pending_alt_letter_.reset();
}

bool SdlPlatform::fullscreen() const {
  return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

WindowPlace SdlPlatform::current_place() const {
  WindowPlace place;
  SDL_GetWindowPosition(window_, &place.x, &place.y);
  SDL_GetWindowSize(window_, &place.width, &place.height);
  return place;
}

void SdlPlatform::remember_place() {
  if (!fullscreen()) windowed_place_ = current_place();
}

WindowState SdlPlatform::state_as_left() const {
  WindowState state;
  state.fullscreen = fullscreen();
  state.place = state.fullscreen ? windowed_place_ : current_place();
  state.sound_on = sound_on_;
  return state;
}

void SdlPlatform::tell_changes() {
  if (!options_.changed) return;
  const WindowState now = state_as_left();
  if (told_ == now) return;
  told_ = now;
  options_.changed(now);
}

void SdlPlatform::toggle_fullscreen() {
  if (!fullscreen()) remember_place();
  SDL_SetWindowFullscreen(window_, fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  window_damaged_ = true;
}

void SdlPlatform::refresh(bool at_once) {
  const VideoPage* changed = displayed_.changed();
  if (changed == nullptr && !window_damaged_) return;
  // A later key test presents what is held back here, within the frame.
  if (!at_once && Clock::now() - last_present_ < frame_time) return;
  if (changed != nullptr) upload_page(*changed);
  present();
}

void SdlPlatform::upload_page(const VideoPage& page) {
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(page_texture_, nullptr, &pixels, &pitch) != 0) return;
  static constexpr std::array<Uint32, 16> colours = [] {
    std::array<Uint32, 16> argb{};
    for (std::size_t i = 0; i < argb.size(); ++i) argb[i] = 0xFF000000u | ega_palette[i];
    return argb;
  }();
  paint_page(page, colours, static_cast<Uint32*>(pixels), pitch / static_cast<int>(sizeof(Uint32)));
  SDL_UnlockTexture(page_texture_);
  displayed_.mark_shown();
}

void SdlPlatform::present() {
  int out_w = 0;
  int out_h = 0;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);

  if (displayed_.page() != nullptr && out_w > 0 && out_h > 0) {
    const PictureRect rect = picture_rect({out_w, out_h}, {screen_width, picture_height(options_)});
    const SDL_Rect dest{rect.x, rect.y, rect.size.width, rect.size.height};
    // Sharp at any size: every page pixel made a block of whole pixels
    // first, hard-edged, then smoothed down to the final size, which blends
    // each edge between two colours into one pixel at most. Enlarging by
    // the multiple below and smoothing up from it instead spreads every
    // edge over two pixels, a blurred dark fringe around every letter.
    const Area whole =
        whole_multiple_size({screen_width, screen_height}, rect.size, largest_texture_);
    if (whole == rect.size) {
      SDL_RenderCopy(renderer_, page_texture_, nullptr, &dest);
    } else if (prepare_scaled_texture(whole) &&
               SDL_SetRenderTarget(renderer_, scaled_texture_) == 0) {
      SDL_RenderCopy(renderer_, page_texture_, nullptr, nullptr);
      SDL_SetRenderTarget(renderer_, nullptr);
      SDL_RenderCopy(renderer_, scaled_texture_, nullptr, &dest);
    } else {
      SDL_RenderCopy(renderer_, page_texture_, nullptr, &dest);
    }
  }
  SDL_RenderPresent(renderer_);
  last_present_ = Clock::now();
  window_damaged_ = false;
  ++frames_presented_;
}

bool SdlPlatform::prepare_scaled_texture(Area size) {
  if (scaled_texture_ && scaled_size_ == size) return true;
  if (scaled_texture_) SDL_DestroyTexture(scaled_texture_);
  scaled_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                      size.width, size.height);
  scaled_size_ = size;
  if (!scaled_texture_) return false;
  SDL_SetTextureScaleMode(scaled_texture_, SDL_ScaleModeLinear);
  SDL_SetTextureBlendMode(scaled_texture_, SDL_BLENDMODE_NONE);
  return true;
}

std::unique_ptr<Platform> make_sdl_frontend(const FrontendOptions& options) {
  return std::make_unique<SdlPlatform>(options);
}

}  // namespace td
