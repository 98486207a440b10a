#include "app/frontends.hpp"

#include <unistd.h>

#include <cstdlib>

#include "platform/headless/headless_platform.hpp"
#ifdef TD_HAVE_SDL
#include "platform/sdl/sdl_platform.hpp"
#endif
#ifdef TD_HAVE_TERM
#include "platform/term/term_platform.hpp"
#endif

namespace td {
namespace {

[[maybe_unused]] bool display_available() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

[[maybe_unused]] bool terminal_available() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

std::string best_frontend() {
#ifdef TD_HAVE_SDL
  if (display_available()) return "sdl";
#endif
#ifdef TD_HAVE_TERM
  if (terminal_available()) return "term";
#endif
  throw FrontendUnavailable(
      "no display and no terminal to play in: run it in a terminal or on a desktop, "
      "or replay a key script with --headless --keys FILE");
}

}  // namespace

std::unique_ptr<Platform> make_frontend(const std::string& name, const FrontendOptions& options) {
  const std::string chosen = name.empty() ? best_frontend() : name;
  if (chosen == "headless") return std::make_unique<HeadlessPlatform>();
#ifdef TD_HAVE_SDL
  if (chosen == "sdl") return make_sdl_platform(options);
#endif
#ifdef TD_HAVE_TERM
  if (chosen == "term") return make_term_platform(options);
#endif
  static_cast<void>(options);
  throw FrontendUnavailable("the " + chosen +
                            " frontend is not built into this program; try --frontend " +
                            (chosen == "sdl" ? "term" : "sdl"));
}

}  // namespace td
