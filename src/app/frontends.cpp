// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/frontends.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "app/command_line.hpp"
#include "app/icon.hpp"
#include "app/standard_error.hpp"
#include "platform/headless/headless_frontend.hpp"
#include "platform/message_text.hpp"
#include "platform/sdl/sdl_frontend.hpp"
#include "platform/term/term_frontend.hpp"

namespace td {
namespace {

bool named(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

bool display_available() { return named("DISPLAY") || named("WAYLAND_DISPLAY"); }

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

// What the libraries (SDL, X, Wayland, ALSA) write on standard error while
// a window is tried goes into a file of its own, never onto the terminal;
// a failed attempt sums it up.
class LibraryMessages {
 public:
  LibraryMessages() {
    std::fflush(stderr);
    file_ = std::tmpfile();
    saved_ = ::dup(STDERR_FILENO);
    if (file_ == nullptr || saved_ < 0 || ::dup2(::fileno(file_), STDERR_FILENO) < 0) {
      restore();  // nowhere to put them: they are left where they go
    }
  }
  ~LibraryMessages() { restore(); }
  LibraryMessages(const LibraryMessages&) = delete;
  LibraryMessages& operator=(const LibraryMessages&) = delete;

  // Standard error as it was, and the lines the libraries wrote meanwhile.
  std::vector<std::string> lines() {
    restore();
    return lines_;
  }

 private:
  void restore() {
    if (saved_ >= 0) {
      std::fflush(stderr);
      ::dup2(saved_, STDERR_FILENO);
      ::close(saved_);
      saved_ = -1;
    }
    if (file_ == nullptr) return;
    std::rewind(file_);
    std::string line;
    for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_)) {
      if (c != '\n') {
        line += static_cast<char>(c);
        continue;
      }
      if (line.find_first_not_of(" \t\r") != std::string::npos) lines_.push_back(line);
      line.clear();
    }
    if (line.find_first_not_of(" \t\r") != std::string::npos) lines_.push_back(line);
    std::fclose(file_);
    file_ = nullptr;
  }

  std::FILE* file_ = nullptr;
  int saved_ = -1;
  std::vector<std::string> lines_;
};

// Keeps SDL to the video drivers that show a window to a player: without
// this, a display that does not answer (a dead X server behind an SSH
// connection) makes SDL fall back to its offscreen driver, and the game
// runs with nothing to see. Unless the player chose the drivers.
class WindowDrivers {
 public:
  explicit WindowDrivers(bool chosen_by_name) {
    if (named("SDL_VIDEODRIVER")) return;
    std::string drivers;
    if (chosen_by_name) {
      drivers = "x11,wayland,KMSDRM";  // the console too, when asked for by name
    } else {
      if (named("DISPLAY")) drivers = "x11";
      if (named("WAYLAND_DISPLAY")) drivers += drivers.empty() ? "wayland" : ",wayland";
    }
    ::setenv("SDL_VIDEODRIVER", drivers.c_str(), 1);
    set_ = true;
  }
  ~WindowDrivers() {
    if (set_) ::unsetenv("SDL_VIDEODRIVER");
  }
  WindowDrivers(const WindowDrivers&) = delete;
  WindowDrivers& operator=(const WindowDrivers&) = delete;

 private:
  bool set_ = false;
};

// The reason in a frontend's message, without its advice (after "; ").
std::string reason_of(const std::string& message) {
  const auto advice = message.rfind("; ");
  return advice == std::string::npos ? message : message.substr(0, advice);
}

// The libraries' lines in a few words: how many, and the first.
std::string summed_up(const std::vector<std::string>& lines) {
  if (lines.empty()) return "";
  std::string first = lines.front();
  const auto start = first.find_first_not_of(" \t");
  first = first.substr(start == std::string::npos ? 0 : start);
  return "; the libraries said " + std::to_string(lines.size()) +
         (lines.size() == 1 ? " line: \"" : " lines, the first: \"") + shown_text(first, 120) +
         "\"";
}

// A window, its libraries' messages kept off the terminal; on failure why,
// with the messages summed up.
std::unique_ptr<Platform> try_window(const FrontendOptions& options, bool chosen_by_name,
                                     std::string& why) {
  const WindowDrivers drivers(chosen_by_name);
  LibraryMessages messages;
  try {
    auto window = make_sdl_frontend(with_window_icon(options));
    // The window's own lines (a scale reduced to fit) are the program's, and
    // go on; the libraries' are left out.
    const std::string own = std::string(program_name) + ": ";
    for (const std::string& line : messages.lines()) {
      if (line.rfind(own, 0) == 0) say(line.substr(own.size()));
    }
    return window;
  } catch (const FrontendNotBuiltIn&) {
    if (chosen_by_name) throw;
    return nullptr;  // passed over without a word
  } catch (const FrontendUnavailable& error) {
    why = reason_of(error.what());
  }
  why += summed_up(messages.lines());
  return nullptr;
}

// A window when there is a display, else the terminal when there is one;
// a window that cannot open gives way to the terminal with one line that
// says why. A frontend that is not built in is passed over.
std::unique_ptr<Platform> best_frontend(const FrontendOptions& options, Frontend& chosen) {
  std::string no_window;
  if (display_available()) {
    chosen = Frontend::sdl;
    if (auto window = try_window(options, false, no_window)) return window;
  }
  if (terminal_available()) {
    if (!no_window.empty()) say("no window (" + no_window + "); playing in the terminal");
    try {
      chosen = Frontend::term;
      return make_term_frontend(options);
    } catch (const FrontendNotBuiltIn&) {
    }
  }
  if (!no_window.empty()) {
    throw FrontendUnavailable("no window (" + no_window +
                              ") and standard input and output are not a terminal: run it in "
                              "a terminal or on a desktop, or replay a key script with "
                              "--headless --keys FILE");
  }
  throw FrontendUnavailable(
      "no display and no terminal to play in: run it in a terminal or on a desktop, "
      "or replay a key script with --headless --keys FILE");
}

}  // namespace

std::unique_ptr<Platform> make_frontend(std::optional<Frontend> wanted,
                                        const FrontendOptions& options, Frontend* chosen) {
  Frontend best{};
  if (chosen == nullptr) chosen = &best;
  if (!wanted) return best_frontend(options, *chosen);
  *chosen = *wanted;
  switch (*wanted) {
    case Frontend::headless:
      return make_headless_frontend();
    case Frontend::sdl: {
      std::string why;
      if (auto window = try_window(options, true, why)) return window;
      throw FrontendUnavailable("cannot open a window (" + why +
                                "); play in the terminal with --frontend term");
    }
    case Frontend::term:
      return make_term_frontend(options);
  }
  throw FrontendUnavailable("there is no such frontend; choose " + frontend_choices());
}

}  // namespace td
