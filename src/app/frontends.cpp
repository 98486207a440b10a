#include "app/frontends.hpp"

#include <unistd.h>

#include <cstdlib>

#include "app/icon.hpp"
#include "platform/headless/headless_frontend.hpp"
#include "platform/sdl/sdl_frontend.hpp"
#include "platform/term/term_frontend.hpp"

namespace td {
namespace {

bool display_available() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

bool terminal_available() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

// The window's options with the game's icon, at a size that window managers
// show well in title bars and task switchers.
FrontendOptions with_window_icon(FrontendOptions options) {
  constexpr int window_icon_size = 64;
  IconPicture icon = draw_icon(window_icon_size);
  options.icon_size = icon.size;
  options.icon_pixels = std::move(icon.pixels);
  return options;
}

// A window when there is a display, else the terminal when there is one;
// a frontend that is not built in is passed over.
std::unique_ptr<Platform> best_frontend(const FrontendOptions& options, std::string& chosen) {
  if (display_available()) {
    try {
      chosen = "sdl";
      return make_sdl_frontend(with_window_icon(options));
    } catch (const FrontendNotBuiltIn&) {
    }
  }
  if (terminal_available()) {
    try {
      chosen = "term";
      return make_term_frontend(options);
    } catch (const FrontendNotBuiltIn&) {
    }
  }
  chosen.clear();
  throw FrontendUnavailable(
      "no display and no terminal to play in: run it in a terminal or on a desktop, "
      "or replay a key script with --headless --keys FILE");
}

}  // namespace

std::unique_ptr<Platform> make_frontend(const std::string& name, const FrontendOptions& options,
                                        std::string* chosen) {
  std::string best;
  if (chosen == nullptr) chosen = &best;
  *chosen = name;
  if (name.empty()) return best_frontend(options, *chosen);
  if (name == "headless") return make_headless_frontend();
  if (name == "sdl") return make_sdl_frontend(with_window_icon(options));
  if (name == "term") return make_term_frontend(options);
  throw FrontendUnavailable("there is no " + name + " frontend; choose sdl, term or headless");
}

}  // namespace td
