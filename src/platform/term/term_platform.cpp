#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/blocked_time.hpp"
#include "platform/displayed_page.hpp"
#include "platform/term/term_frontend.hpp"
#include "platform/term/term_keys.hpp"
#include "platform/term/term_render.hpp"

namespace td {
namespace {

constexpr int input_fd = STDIN_FILENO;
constexpr int output_fd = STDOUT_FILENO;

// Into the game's screen: the alternate screen, no cursor, no wrapping at
// the right margin (so that the last cell of a row does not scroll).
constexpr std::string_view enter_sequence = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[2J";
// Back out: CAN first ends any control sequence that a frame written in
// part has left open; then colours, wrapping, cursor and the normal screen.
constexpr std::string_view leave_sequence = "\x18\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
constexpr std::string_view clear_sequence = "\x1b[0m\x1b[2J";

// A lone Esc is the Esc key once this long has passed without the rest of
// a sequence.
constexpr auto esc_pause = std::chrono::milliseconds(50);

constexpr std::array<int, 4> leaving_signals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

// What the signal handlers share with the game's waits: there is one
// terminal per process, so this is the one piece of process-wide state.
struct SavedTerminal {
  termios original{};
  volatile sig_atomic_t raw = 0;
  volatile sig_atomic_t resized = 0;
  // A leaving signal that the frontend has still to act on.
  volatile sig_atomic_t leaving = 0;
  // The writing end of the pipe that wakes a wait when a signal comes.
  volatile int wake_fd = -1;
  // The terminal's own title is kept on its stack while the game's shows.
  volatile sig_atomic_t title_pushed = 0;
};
SavedTerminal saved_terminal;

// Writes all the bytes unless the terminal has gone; before every write,
// before_write() may decide otherwise.
template <typename BeforeWrite>
void write_all(std::string_view bytes, BeforeWrite before_write) {
  while (!bytes.empty()) {
    before_write();
    const ssize_t written = ::write(output_fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd out{output_fd, POLLOUT, 0};
        ::poll(&out, 1, 100);
        continue;
      }
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Async-signal-safe: only write() and poll().
void write_quietly(std::string_view bytes) {
  write_all(bytes, [] {});
}

// Async-signal-safe: only write() and tcsetattr().
void restore_terminal() {
  if (!saved_terminal.raw) return;
  saved_terminal.raw = 0;
  if (saved_terminal.title_pushed) {
    saved_terminal.title_pushed = 0;
    write_quietly("\x1b[23;2t");
  }
  write_quietly(leave_sequence);
  ::tcsetattr(input_fd, TCSADRAIN, &saved_terminal.original);
}

// Gives the terminal back and ends the program by the signal, as if it had
// not been caught: the shell sees the signal's own status.
[[noreturn]] void leave_by_signal(int signal_number) {
  sigset_t all;
  ::sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, nullptr);
  restore_terminal();
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
  sigset_t just_this;
  ::sigemptyset(&just_this);
  ::sigaddset(&just_this, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  std::_Exit(128 + signal_number);  // not reached: the signal ends the program
}

void wake_up() {
  const int fd = saved_terminal.wake_fd;
  if (fd < 0) return;
  const char byte = 1;
  // A full pipe wakes the wait anyway.
  [[maybe_unused]] const ssize_t ignored = ::write(fd, &byte, 1);
}

// A leaving signal wakes the game's wait, which gives the terminal back and
// leaves. A second one before that has happened leaves from here.
extern "C" void note_leaving_signal(int signal_number) {
  const int saved_errno = errno;
  if (saved_terminal.leaving != 0) leave_by_signal(signal_number);
  saved_terminal.leaving = signal_number;
  wake_up();
  errno = saved_errno;
}

extern "C" void note_resize(int) {
  const int saved_errno = errno;
  saved_terminal.resized = 1;
  wake_up();
  errno = saved_errno;
}

ColourDepth colour_depth_from_environment() {
  const char* colorterm = std::getenv("COLORTERM");
  if (colorterm == nullptr) return ColourDepth::ansi16;
  const std::string_view value = colorterm;
  return value == "truecolor" || value == "24bit" ? ColourDepth::truecolor : ColourDepth::ansi16;
}

class TermPlatform : public Platform {
 public:
  explicit TermPlatform(const FrontendOptions& options)
      : mute_(options.mute), writer_(colour_depth_from_environment()) {
    if (!::isatty(input_fd) || !::isatty(output_fd)) {
      throw FrontendUnavailable(
          "standard input and output are not a terminal; run it in a terminal, or replay a key "
          "script with --headless --keys FILE");
    }
    if (::tcgetattr(input_fd, &saved_terminal.original) != 0) {
      throw FrontendUnavailable(std::string("cannot read the terminal's settings (") +
                                std::strerror(errno) + "); try --headless --keys FILE");
    }
    if (!make_wake_pipe()) {
      throw FrontendUnavailable(std::string("cannot make a pipe to wait on (") +
                                std::strerror(errno) + "); try --headless --keys FILE");
    }
    saved_terminal.wake_fd = wake_pipe_[1];
    install_signal_handlers();
    try {
      enter();
    } catch (const FrontendUnavailable&) {
      let_go();
      throw;
    }
  }

  ~TermPlatform() override {
    restore_terminal();
    let_go();
  }

  TermPlatform(const TermPlatform&) = delete;
  TermPlatform& operator=(const TermPlatform&) = delete;

  void attach_pages(const VideoPages& pages) override { displayed_.attach(pages); }

  void set_video_mode(std::uint8_t mode) override {
    displayed_.set_video_mode(mode);
    if (mode == video_mode::text) {
      restore_terminal();
      return;
    }
    if (!saved_terminal.raw) enter();
    redraw_all();
  }

  void show_page(int page) override { displayed_.show(page); }

  // With nothing decoded yet, the picture is brought up to date and the
  // test sleeps until the terminal sends a key or wake() is called; a resize
  // or a leaving signal in between is acted on as it comes.
  KeyTest test_for_key() override {
    act_on_leaving_signal();
    refresh();
    if (decoder_.key_waiting()) return {0, true};
    const BlockedTime blocked;
    while (!decoder_.key_waiting() && !woken_.exchange(false)) {
      wait_for_input();
      refresh();
    }
    return {blocked.polls(), decoder_.key_waiting()};
  }

  // From any thread: the flag, then a byte down the pipe the wait watches.
  void wake() override {
    woken_ = true;
    wake_up();
  }

  void set_title(const std::string& title) override {
    if (!saved_terminal.raw) return;
    std::string shown;
    for (const char c : title) shown += (c >= ' ' && c < 0x7F) ? c : '?';
    if (!saved_terminal.title_pushed) {
      write_quietly("\x1b[22;2t");
      saved_terminal.title_pushed = 1;
    }
    write_quietly("\x1b]2;" + shown + "\x07");
  }

  std::uint8_t read_key_byte() override {
    while (!decoder_.key_waiting()) {
      refresh();
      wait_for_input();
    }
    return decoder_.read_byte();
  }

  void ring_bell() override {
    if (!mute_) write_quietly("\a");
  }

  void pump() override {
    act_on_leaving_signal();
    refresh();
  }

 private:
  // Hands the signals back and closes the wake-up pipe.
  void let_go() {
    remove_signal_handlers();
    saved_terminal.wake_fd = -1;
    ::close(wake_pipe_[0]);
    ::close(wake_pipe_[1]);
  }

  bool make_wake_pipe() {
    if (::pipe(wake_pipe_.data()) != 0) return false;
    for (const int fd : wake_pipe_) {
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    return true;
  }

  void install_signal_handlers() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = note_leaving_signal;
    for (std::size_t i = 0; i < leaving_signals.size(); ++i) {
      ::sigaction(leaving_signals[i], &action, &previous_[i]);
    }
    action.sa_handler = note_resize;
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGWINCH, &action, &previous_winch_);
  }

  void remove_signal_handlers() {
    for (std::size_t i = 0; i < leaving_signals.size(); ++i) {
      ::sigaction(leaving_signals[i], &previous_[i], nullptr);
    }
    ::sigaction(SIGWINCH, &previous_winch_, nullptr);
  }

  void enter() {
    termios raw = saved_terminal.original;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(input_fd, TCSANOW, &raw) != 0) {
      throw FrontendUnavailable(std::string("cannot put the terminal into raw mode (") +
                                std::strerror(errno) + "); try --headless --keys FILE");
    }
    saved_terminal.raw = 1;
    write_quietly(enter_sequence);
    saved_terminal.resized = 1;  // measure the terminal at the first refresh
  }

  void redraw_all() {
    write_quietly(clear_sequence);
    writer_.forget();
    displayed_.forget();
    request_shown_ = false;
  }

  void measure() {
    winsize size{};
    if (::ioctl(output_fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
      rows_ = size.ws_row;
      cols_ = size.ws_col;
    } else {
      rows_ = term_rows;
      cols_ = term_cols;
    }
  }

  void refresh() {
    if (!displayed_.graphics() || !saved_terminal.raw) return;
    if (saved_terminal.resized) {
      saved_terminal.resized = 0;
      measure();
      redraw_all();
    }
    if (rows_ < term_rows || cols_ < term_cols) {
      if (!request_shown_) show_size_request();
      return;
    }
    const VideoPage* page = displayed_.changed();
    if (page == nullptr) return;
    displayed_.mark_shown();
    const TermFrame& frame = renderer_.render(*page);
    write_all(writer_.update(frame, (rows_ - term_rows) / 2, (cols_ - term_cols) / 2),
              [] { act_on_leaving_signal(); });
  }

  void show_size_request() {
    std::string request = "Please make the terminal at least 80 x 25 (it is " +
                          std::to_string(cols_) + " x " + std::to_string(rows_) + ").";
    if (request.size() > static_cast<std::size_t>(cols_)) {
      request.resize(static_cast<std::size_t>(cols_));
    }
    write_quietly("\x1b[0m\x1b[2J\x1b[1;1H" + request);
    request_shown_ = true;
  }

  static void act_on_leaving_signal() {
    if (saved_terminal.leaving != 0) leave_by_signal(saved_terminal.leaving);
  }

  // How long the wait may sleep: without end, but for the pause that tells
  // a lone Esc from the start of a key's sequence.
  int wait_timeout_ms() const {
    if (!decoder_.sequence_pending()) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        last_input_ + esc_pause - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
  }

  // Sleeps until the terminal sends bytes, a signal comes or a pending
  // sequence's pause has passed, and decodes what came.
  void wait_for_input() {
    std::array<pollfd, 2> watched = {{{input_fd, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}}};
    const int ready = ::poll(watched.data(), watched.size(), wait_timeout_ms());
    if (ready < 0 && errno != EINTR) {
      throw KeyboardLost(std::string("cannot wait for the keyboard (") + std::strerror(errno) +
                         ")");
    }
    const auto now = std::chrono::steady_clock::now();
    if (ready > 0 && (watched[1].revents & POLLIN) != 0) {
      std::array<char, 64> wakes{};
      while (::read(wake_pipe_[0], wakes.data(), wakes.size()) > 0) {
      }
    }
    act_on_leaving_signal();
    const pollfd& in = watched[0];
    if (ready > 0 && (in.revents & POLLIN) != 0) {
      std::array<char, 256> bytes{};
      const ssize_t count = ::read(input_fd, bytes.data(), bytes.size());
      if (count > 0) {
        decoder_.feed(std::string_view(bytes.data(), static_cast<std::size_t>(count)));
        last_input_ = now;
        return;
      }
      if (count == 0 || (errno != EINTR && errno != EAGAIN)) terminal_gone();
    } else if (ready > 0 && (in.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      terminal_gone();
    }
    if (decoder_.sequence_pending() && now - last_input_ >= esc_pause) decoder_.pause();
  }

  [[noreturn]] static void terminal_gone() {
    throw KeyboardLost("the terminal has closed; the game cannot go on without its keyboard");
  }

  bool mute_;
  DisplayedPage displayed_;  // drawn in the terminal when shown
  int rows_ = term_rows;
  int cols_ = term_cols;
  bool request_shown_ = false;
  TermRenderer renderer_;
  FrameWriter writer_;
  TermKeyDecoder decoder_;
  std::chrono::steady_clock::time_point last_input_{};
  std::array<int, 2> wake_pipe_{-1, -1};  // the signals' wake-ups: read end, write end
  std::atomic<bool> woken_{false};
  std::array<struct sigaction, leaving_signals.size()> previous_{};
  struct sigaction previous_winch_ {};
};

}  // namespace

std::unique_ptr<Platform> make_term_frontend(const FrontendOptions& options) {
  return std::make_unique<TermPlatform>(options);
}

}  // namespace td
