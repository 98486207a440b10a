// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window_settings.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "app/output_file.hpp"
#include "platform/message_text.hpp"
#include "platform/user_folders.hpp"

namespace td {
namespace {

// Keeps the window's place, full screen and sound between runs by turning a WindowState into text
// and back. At the start the text is parsed into before_, which options() merges with the command
// line's options. While the window is open, each change readies a text that flush_on_signal can
// write without allocating; after it has closed, keep() writes the state it was left in. Both
// paths pass through state_to_remember and write nothing when the result equals before_. options()
// has to run before the window opens, since it installs the two callbacks that feed this.
constexpr const char* folder_name = "tickertape-duel";
constexpr const char* file_name = "settings";
// Bounds of the numbers the file may hold: a window's inside is at least a
// pixel and no larger than any screen, and lies near one.
constexpr int largest_side = 16384;
constexpr int farthest_place = 32768;

// The carriage return is cut too, so a file with CRLF line ends parses like one with plain
// newlines. Text of blanks alone gives an empty string.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The whole text must be the number: "800" passes, while "800px" stops before its end, "+5" and an
// empty text do not parse, and a number too large for int comes back as an error. Both bounds are
// themselves allowed.
std::optional<int> number_within(const std::string& text, int least, int most) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < least || value > most) {
    return std::nullopt;
  }
  return value;
}

std::optional<bool> switch_value(const std::string& text, const char* on, const char* off) {
  if (text == on) return true;
  if (text == off) return false;
  return std::nullopt;
}

// The place as far as the file tells it: all four numbers, or none.
struct PlaceLines {
  std::optional<int> x, y, width, height;
  std::optional<WindowPlace> place() const {
    if (!x || !y || !width || !height) return std::nullopt;
    return WindowPlace{*x, *y, *width, *height};
  }
};

std::string cannot_write(const std::filesystem::path& file, int error) {
  return file.string() + ": cannot write the settings: " + std::strerror(error);
}

// A name of this run's own beside the file; opened with O_EXCL and
// O_NOFOLLOW, it is a new file, never one (or a link) put there by another.
std::filesystem::path temporary_beside(const std::filesystem::path& file) {
  // For a file named settings and process 4711 this gives .settings.4711. It stays in the same
  // folder because rename cannot move a file across file systems.
  return file.parent_path() / ("." + file.filename().string() + "." + std::to_string(::getpid()));
}

}  // namespace

std::optional<std::filesystem::path> settings_file_from_environment() {
  const auto config = user_folder("XDG_CONFIG_HOME", ".config");
  if (!config) return std::nullopt;
  return *config / folder_name / file_name;
}

// The keys and the words yes, no, on and off must match those parse_settings accepts, or a saved
// state would not be read back. Without a place its four lines are left out.
std::string settings_text(const WindowState& state) {
  std::ostringstream text;
  text << "# Tickertape Duel's window as it was left, read at the next start.\n";
  if (state.place) {
    text << "width = " << state.place->width << "\nheight = " << state.place->height
         << "\nx = " << state.place->x << "\ny = " << state.place->y << '\n';
  }
  text << "fullscreen = " << (state.fullscreen ? "yes" : "no") << '\n';
  text << "sound = " << (state.sound_on ? "on" : "off") << '\n';
  return text.str();
}

WindowState parse_settings(const std::string& text,
                           const std::function<void(int line, const std::string& why)>& mistake) {
  WindowState state;
  PlaceLines place;
  std::istringstream lines(text);
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    // Counted before comments and empty lines are skipped, so the number told matches the line in
    // the file.
    ++number;
    const std::string content = trimmed(line);
    if (content.empty() || content.front() == '#') continue;
    // The first equals sign divides the line; later ones belong to the value.
    const auto equals = content.find('=');
    if (equals == std::string::npos) {
      mistake(number, "not \"key = value\"");
      continue;
    }
    const std::string key = trimmed(content.substr(0, equals));
    const std::string value = trimmed(content.substr(equals + 1));
    const auto side = [&] { return number_within(value, 1, largest_side); };
    const auto coordinate = [&] { return number_within(value, -farthest_place, farthest_place); };
    bool known = true;
    bool valid = true;
    if (key == "width") {
      // The result is assigned even when it is none, so the last line for a key decides: "width =
      // 800" followed by "width = 0" leaves no width, and with it no place. A bad fullscreen or
      // sound line, by contrast, leaves the earlier value standing.
      valid = (place.width = side()).has_value();
    } else if (key == "height") {
      valid = (place.height = side()).has_value();
    } else if (key == "x") {
      valid = (place.x = coordinate()).has_value();
    } else if (key == "y") {
      valid = (place.y = coordinate()).has_value();
    } else if (key == "fullscreen") {
      const auto on = switch_value(value, "yes", "no");
      if ((valid = on.has_value())) state.fullscreen = *on;
    } else if (key == "sound") {
      const auto on = switch_value(value, "on", "off");
      if ((valid = on.has_value())) state.sound_on = *on;
    } else {
      known = false;
    }
    if (!known) {
      mistake(number, "no such setting " + quoted_token(key));
    } else if (!valid) {
      mistake(number, quoted_token(key) + " cannot be " + quoted_token(value));
    }
  }
  state.place = place.place();
  return state;
}

WindowState read_settings(const std::filesystem::path& file,
                          const std::function<void(const std::string& line)>& tell) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return parse_settings(text.str(), [&](int line, const std::string& why) {
    tell(file.string() + ":" + std::to_string(line) + ": " + why + "; the line is passed over");
  });
}

std::optional<std::string> write_settings(const std::filesystem::path& file,
                                          const WindowState& state) {
  std::error_code made;
  std::filesystem::create_directories(file.parent_path(), made);
  // A folder that already exists sets no error here.
  if (made) return cannot_write(file, made.value());
  return write_file_whole(file.string(), settings_text(state), "settings", 0644);
}

FrontendOptions with_remembered_window(FrontendOptions given, const WindowState& remembered) {
  // A scale of 0 means none was asked for; any other drops the remembered place.
  if (given.scale == 0) given.place = remembered.place;
  given.fullscreen = given.fullscreen || remembered.fullscreen;
  given.mute = given.mute || !remembered.sound_on;
  return given;
}

WindowState state_to_remember(const WindowState& before, const WindowState& left,
                              const FrontendOptions& given) {
  WindowState state = left;
  if (!state.place) state.place = before.place;
  // With --fullscreen given and "no" remembered, a window still full screen at the end keeps "no".
  // If the player left full screen meanwhile, that choice is remembered. Mute works likewise.
  if (given.fullscreen && left.fullscreen) state.fullscreen = before.fullscreen;
  if (given.mute && !left.sound_on) state.sound_on = before.sound_on;
  return state;
}

RememberedWindow::RememberedWindow(std::optional<std::filesystem::path> file,
                                   const std::function<void(const std::string& line)>& tell)
    : file_(std::move(file)) {
  if (!file_) return;
  before_ = read_settings(*file_, tell);
  // mkdir makes one level at a time, so each folder goes in front of those below it: /home comes
  // before /home/u. The root ends the loop, since it is its own parent.
  for (std::filesystem::path folder = file_->parent_path();
       !folder.empty() && folder != folder.root_path(); folder = folder.parent_path()) {
    folders_.insert(folders_.begin(), folder.string());
  }
  temporary_ = temporary_beside(*file_).string();
}

FrontendOptions RememberedWindow::options(const FrontendOptions& given) {
  // Kept as the command line gave them, before merging, because state_to_remember needs to know
  // what was asked for this run alone.
  given_ = given;
  FrontendOptions options = with_remembered_window(given, before_);
  options.closing = [this](const WindowState& left) { left_ = left; };
  options.changed = [this](const WindowState& now) { make_ready_for_signal(now); };
  return options;
}

// On the game's thread, which the signal handler may interrupt anywhere:
// the text goes into the signal text not in use, and only then is made the
// one to write.
void RememberedWindow::make_ready_for_signal(const WindowState& now) {
  if (!file_) return;
  const WindowState state = state_to_remember(before_, now, given_);
  const int ready = ready_.load();
  if (state == before_) {
    // The window is back to what was read at the start, so a text readied earlier must not be
    // written.
    ready_.store(-1);
    return;
  }
  const std::string text = settings_text(state);
  // From -1 or 1 the next text is 0, from 0 it is 1; the one a signal might be writing is never
  // touched.
  const int next = ready == 0 ? 1 : 0;
  SignalText& signal_text = signal_texts_[static_cast<std::size_t>(next)];
  if (text.size() > signal_text.bytes.size()) return;
  std::copy(text.begin(), text.end(), signal_text.bytes.begin());
  signal_text.size = text.size();
  ready_.store(next);
}

void RememberedWindow::flush_on_signal() noexcept {
  const int ready = ready_.load();
  if (ready < 0) return;
  const SignalText& text = signal_texts_[static_cast<std::size_t>(ready)];
  // Results are ignored: most of these folders usually exist, and a real failure shows when the
  // open fails.
  for (const std::string& folder : folders_) ::mkdir(folder.c_str(), 0777);
  const int fd =
      ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  // Nothing is unlinked here, as a file already under that name was not made by this call.
  if (fd < 0) return;
  const bool written = write_all(fd, text.bytes.data(), text.size) && ::fsync(fd) == 0;
  // close comes first in the condition so that it runs even after a failed write. The rename needs
  // all the bytes synced, so the old file stays until the new one is complete.
  if (::close(fd) == 0 && written && ::rename(temporary_.c_str(), file_->c_str()) == 0) {
    // A further call then finds nothing to write.
    ready_.store(-1);
    return;
  }
  ::unlink(temporary_.c_str());
}

std::optional<std::string> RememberedWindow::keep() const {
  // left_ stays empty until the window reports its closing.
  if (!file_ || !left_) return std::nullopt;
  const WindowState state = state_to_remember(before_, *left_, given_);
  if (state == before_) return std::nullopt;
  return write_settings(*file_, state);
}

}  // namespace td
