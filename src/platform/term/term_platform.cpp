// SPDX-License-Identifier: GPL-3.0-or-later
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
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/keys.hpp"
#include "platform/blocked_time.hpp"
#include "platform/displayed_page.hpp"
#include "platform/leaving_signals.hpp"
#include "platform/term/term_caps.hpp"
#include "platform/term/term_frontend.hpp"
#include "platform/term/term_keys.hpp"
#include "platform/term/term_pixels.hpp"
#include "platform/term/term_render.hpp"

namespace td {
namespace {

constexpr int input_fd = STDIN_FILENO;
constexpr int output_fd = STDOUT_FILENO;

// The smallest terminal the game plays in: 80 x 24 shows rows 1 to 24 and
// puts row 0, the title bar, into the window's title.
constexpr int least_rows = term_rows - 1;

// Into the game's screen: the window title kept aside, the alternate
// screen, no cursor, no wrapping at the right margin (so that the last cell
// of a row does not scroll).
constexpr std::string_view enter_sequence = "\x1b[22;2t\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[2J";
// Back out: CAN first ends any control sequence or image that a frame
// written in part has left open; then colours, wrapping, cursor, the normal
// screen and the window title as they were.
constexpr std::string_view leave_sequence = "\x18\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l\x1b[23;2t";
// The same for a terminal that shows kitty images: those are deleted first.
constexpr std::string_view kitty_leave_sequence =
    "\x18\x1b_Ga=d,d=A,q=2\x1b\\\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l\x1b[23;2t";
constexpr std::string_view clear_sequence = "\x1b[0m\x1b[2J";

// How long the rest of a key's sequence may take to come after its Esc:
// ESCDELAY milliseconds when set, as curses programs read it, else curses'
// own second. A lone Esc is the Esc key once that has passed.
constexpr int default_escape_delay_ms = 1000;
constexpr int longest_escape_delay_ms = 60000;
// How long the terminal may take to answer the questions asked at start.
constexpr int probe_timeout_ms = 1000;

// What the signal handlers share with the game's waits: there is one
// terminal per process, so this is the one piece of process-wide state.
struct SavedTerminal {
  termios original{};
  termios game{};  // the settings the game plays in
  // The game holds the terminal (from entering it until giving it back for
  // good); while it does, a suspended game takes it back on continuing.
  volatile sig_atomic_t holding = 0;
  volatile sig_atomic_t raw = 0;  // the terminal is in the game's settings and screen
  volatile sig_atomic_t resized = 0;
  // A leaving signal that the frontend has still to act on, and the one
  // it has acted on (which ends the run).
  volatile sig_atomic_t leaving = 0;
  // The terminal was seen to hang up, and taken for the SIGHUP that a hang-up
  // sends: that signal, when it comes after, is no second one.
  volatile sig_atomic_t hung_up = 0;
  volatile sig_atomic_t ending = 0;
  volatile sig_atomic_t kitty = 0;  // kitty images to delete on leaving
  // The writing end of the pipe that wakes a wait when a signal comes.
  volatile int wake_fd = -1;
  struct sigaction suspend_action {};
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

void wake_up() {
  const int fd = saved_terminal.wake_fd;
  if (fd < 0) return;
  const char byte = 1;
  // A full pipe wakes the wait anyway.
  [[maybe_unused]] const ssize_t ignored = ::write(fd, &byte, 1);
}

// Async-signal-safe: only write() and tcsetattr(). The terminal as the game
// found it: its settings, the normal screen, the cursor, the colours.
void give_back_terminal() {
  if (!saved_terminal.raw) return;
  saved_terminal.raw = 0;
  write_quietly(saved_terminal.kitty ? kitty_leave_sequence : leave_sequence);
  ::tcsetattr(input_fd, TCSADRAIN, &saved_terminal.original);
}

// Async-signal-safe. The game's settings and screen again, to be drawn
// whole.
void take_back_terminal() {
  if (!saved_terminal.holding) return;
  ::tcsetattr(input_fd, TCSADRAIN, &saved_terminal.game);
  write_quietly(enter_sequence);
  saved_terminal.raw = 1;
  saved_terminal.resized = 1;
  wake_up();
}

// For good: the terminal is given back and stays so.
void restore_terminal() {
  saved_terminal.holding = 0;
  give_back_terminal();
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

// A leaving signal wakes the game's wait, which ends the run there
// (EndedBySignal: the game is saved and the program says how to go on,
// then ends by the signal). A second one before that has happened leaves
// from here.
extern "C" void note_leaving_signal(int signal_number) {
  const int saved_errno = errno;
  const bool hang_up_seen = saved_terminal.hung_up != 0 && signal_number == SIGHUP;
  if (saved_terminal.leaving != 0 && !hang_up_seen) leave_by_signal(signal_number);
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

// Ctrl-Z or a SIGTSTP: the terminal given back, then the stop that the
// signal would have made; on continuing, the game's terminal again.
extern "C" void suspend_game(int) {
  const int saved_errno = errno;
  give_back_terminal();
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  ::sigemptyset(&stop.sa_mask);
  ::sigaction(SIGTSTP, &stop, nullptr);
  sigset_t just_this;
  ::sigemptyset(&just_this);
  ::sigaddset(&just_this, SIGTSTP);
  sigset_t before;
  ::sigprocmask(SIG_UNBLOCK, &just_this, &before);
  ::raise(SIGTSTP);  // stopped here until a SIGCONT
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  ::sigaction(SIGTSTP, &saved_terminal.suspend_action, nullptr);
  take_back_terminal();
  errno = saved_errno;
}

// A SIGCONT after any stop (a SIGSTOP too, which cannot be caught): the
// shell may have changed the settings and written on the screen.
extern "C" void continue_game(int) {
  const int saved_errno = errno;
  take_back_terminal();
  errno = saved_errno;
}

// A handler that restarts the calls it breaks into and keeps the signal
// kept_out waiting while it runs.
struct sigaction restarting_action(void (*handler)(int), int kept_out) {
  struct sigaction action {};
  ::sigemptyset(&action.sa_mask);
  ::sigaddset(&action.sa_mask, kept_out);
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  return action;
}

// ESCDELAY in milliseconds, or why it cannot be taken.
int escape_delay_ms(std::string& note) {
  const char* text = std::getenv("ESCDELAY");
  if (text == nullptr || *text == '\0') return default_escape_delay_ms;
  const std::string_view value = text;
  int ms = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), ms);
  if (error != std::errc() || end != value.data() + value.size() || ms < 0 ||
      ms > longest_escape_delay_ms) {
    std::string shown;
    for (const char c : value.substr(0, 40)) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte >= 0x20 && byte < 0x7F) {
        shown += c;
      } else {
        static constexpr char hex[] = "0123456789abcdef";
        shown += "\\x";
        shown += hex[byte >> 4];
        shown += hex[byte & 15];
      }
    }
    note = "ESCDELAY \"" + shown + "\" is no number of milliseconds from 0 to " +
           std::to_string(longest_escape_delay_ms) + "; waiting " +
           std::to_string(default_escape_delay_ms) + " ms for the rest of a key after Esc";
    return default_escape_delay_ms;
  }
  return ms;
}

// A cell that the pixels cover (a space in the picture's main colour, or
// text on a picture, kept for the terminal's own reading of its screen),
// marked in its foreground's unused top byte: the same cell without the
// pixels is then a change, and is written, which erases what is left of
// the picture over it.
TermCell under_pixels(TermCell cell) {
  cell.foreground |= 0xFF000000u;
  return cell;
}

// A picture cell drawn as a symbol among pixels (sixel's last row) in the
// page's own colours, as the pixels beside it are, instead of the blends
// of them that libchafa may choose.
TermCell in_palette(TermCell cell) {
  return {cell.symbol, ega_palette[nearest_ega(cell.foreground)],
          ega_palette[nearest_ega(cell.background)]};
}

// The words of a message in lines of at most width characters.
std::vector<std::string> wrapped(const std::string& text, int width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t space = std::min(text.find(' ', at), text.size());
    std::string word = text.substr(at, space - at);
    at = space + 1;
    if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    while (static_cast<int>(line.size()) > width) {
      lines.push_back(line.substr(0, static_cast<std::size_t>(width)));
      line.erase(0, static_cast<std::size_t>(width));
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

class TermPlatform : public Platform {
 public:
  explicit TermPlatform(const FrontendOptions& options)
      : mute_(options.mute),
        description_(describe_terminal()),
        writer_(colour_depth(description_)) {
    if (!::isatty(input_fd) || !::isatty(output_fd)) {
      throw FrontendUnavailable(
          "standard input and output are not a terminal; run it in a terminal, or replay a key "
          "script with --headless --keys FILE");
    }
    const std::optional<Graphics> graphics = graphics_by_name(options.term_graphics);
    if (!graphics) {
      throw FrontendUnavailable("--term-graphics \"" + options.term_graphics +
                                "\": choose auto, sixel, kitty or blocks");
    }
    const std::optional<TermSymbols> symbols = symbols_by_name(options.term_symbols);
    if (!symbols) {
      throw FrontendUnavailable("--term-symbols \"" + options.term_symbols +
                                "\": choose auto, spaces, ascii, halves, quadrants, sextants or "
                                "eighths");
    }
    if (::tcgetattr(input_fd, &saved_terminal.original) != 0) {
      throw FrontendUnavailable(std::string("cannot read the terminal's settings (") +
                                std::strerror(errno) + "); try --headless --keys FILE");
    }
    std::string note;
    escape_delay_ = std::chrono::milliseconds(escape_delay_ms(note));
    if (!note.empty()) notes_.push_back(note);
    if (!make_wake_pipe()) {
      throw FrontendUnavailable(std::string("cannot make a pipe to wait on (") +
                                std::strerror(errno) + "); try --headless --keys FILE");
    }
    saved_terminal.wake_fd = wake_pipe_[1];
    saved_terminal.game = game_settings(saved_terminal.original);
    saved_terminal.holding = 1;
    install_signal_handlers();
    try {
      set_game_settings();
      choose_what_to_draw(*graphics, *symbols);
      // Said on the normal screen, where the player finds it after the game.
      for (const std::string& line : notes_) std::cerr << "tickertape-duel: " << line << '\n';
      write_quietly(enter_sequence);
      saved_terminal.raw = 1;
      saved_terminal.resized = 1;  // measure the terminal at the first refresh
    } catch (const FrontendUnavailable&) {
      restore_terminal();
      ::tcsetattr(input_fd, TCSADRAIN, &saved_terminal.original);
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
    if (!saved_terminal.holding) {
      saved_terminal.holding = 1;
      take_back_terminal();
    }
    redraw_all();
  }

  void show_page(int page) override { displayed_.show(page); }

  // With nothing decoded yet, the picture is brought up to date and the
  // test sleeps until the terminal sends a key or wake() is called; a resize,
  // a suspension or a leaving signal in between is acted on as it comes.
  KeyTest test_for_key() override {
    act_on_leaving_signal();
    refresh();
    if (key_ready()) return {0, true};
    const BlockedTime blocked;
    while (!key_ready() && !woken_.exchange(false)) {
      wait_for_input();
      act_on_leaving_signal();
      refresh();
    }
    return {blocked.polls(), key_ready()};
  }

  // From any thread: the flag, then a byte down the pipe the wait watches.
  void wake() override {
    woken_ = true;
    wake_up();
  }

  // The terminal's own title is kept aside while the game plays (the enter
  // and leave sequences); at 24 rows the title bar's text comes first.
  void set_title(const std::string& title) override {
    announced_title_.clear();
    for (const char c : title) announced_title_ += (c >= ' ' && c < 0x7F) ? c : '?';
    title_.clear();
    if (saved_terminal.raw) write_quietly("\x1b]2;" + announced_title_ + "\x07");
  }

  // Shown on the row below the game when the terminal has one.
  void set_status(const std::string& line) override {
    status_.clear();
    for (const char c : line) {
      if (static_cast<int>(status_.size()) >= term_cols) break;
      status_ += (c >= ' ' && c < 0x7F) ? c : '?';
    }
    refresh();
  }

  std::uint8_t read_key_byte() override {
    while (!key_ready()) {
      refresh();
      wait_for_input();
      act_on_leaving_signal();
    }
    return decoder_.read_byte();
  }

  void ring_bell() override {
    if (!mute_) write_quietly("\a");
  }

  // Keys come from a key script: a leaving signal ends the run as in a wait.
  void pump() override {
    act_on_leaving_signal();
    refresh();
  }

 private:
  static termios game_settings(const termios& original) {
    termios game = original;
    game.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                           ICRNL | IXON | IXOFF);
    // Signals stay on for the suspend key alone (Ctrl-Z, or whatever the
    // terminal is set to): Ctrl-C and Ctrl-\ come as bytes, Ctrl-C being
    // the game's break key.
    game.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    game.c_lflag |= ISIG;
    game.c_cc[VINTR] = _POSIX_VDISABLE;
    game.c_cc[VQUIT] = _POSIX_VDISABLE;
    game.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    game.c_cflag |= CS8;
    game.c_cc[VMIN] = 0;
    game.c_cc[VTIME] = 0;
    return game;
  }

  void set_game_settings() {
    if (::tcsetattr(input_fd, TCSANOW, &saved_terminal.game) != 0) {
      throw FrontendUnavailable(std::string("cannot put the terminal into raw mode (") +
                                std::strerror(errno) + "); try --headless --keys FILE");
    }
  }

  // Asks the terminal what it shows where it is needed: its pixels, unless
  // blocks are asked for; its colours, where its description claims fewer
  // than 24-bit. The Linux console is asked neither (it shows no pixels
  // and would print the kitty query; Esc P sets its palette), unless pixels
  // are asked for. Then the colours, pixels and symbols to draw with.
  void choose_what_to_draw(Graphics graphics, TermSymbols symbols) {
    const ColourDepth described = colour_depth(description_);
    const bool console = description_.term == "linux";
    const bool ask_pixels =
        graphics != Graphics::blocks && !(console && graphics == Graphics::automatic);
    const bool ask_colours = described != ColourDepth::truecolor && !console;
    ProbeAnswers answers;
    if (ask_pixels || ask_colours) answers = probe(ask_colours);
    const ColourDepth depth = confirmed_colour_depth(described, answers);
    writer_ = FrameWriter(depth);
    if (ask_pixels) {
      CellPixels cell = answers.cell;
      if (!cell.known()) cell = cell_from_window_size();
      const GraphicsChoice choice = choose_graphics(graphics, answers, cell);
      if (!choice.note.empty()) notes_.push_back(choice.note);
      if (choice.graphics == Graphics::sixel || choice.graphics == Graphics::kitty) {
        painter_.emplace(choice.graphics, cell, depth);
        saved_terminal.kitty = choice.graphics == Graphics::kitty;
      }
    }
    // Kitty draws the block elements and sextants itself, whatever its font.
    const bool draws_sextants = answers.kitty || description_.term == "xterm-kitty";
    const SymbolChoice drawn = choose_symbols(symbols, description_.utf8, draws_sextants);
    if (!drawn.note.empty()) notes_.push_back(drawn.note);
    renderer_.emplace(chafa_built_in() ? BlockStyle::chafa : BlockStyle::quadrants, depth,
                      drawn.symbols);
  }

  // Asks the terminal the questions and waits for the answer to the device
  // attributes (the last question, which every terminal answers), a second
  // at most. Keys typed meanwhile are kept.
  ProbeAnswers probe(bool ask_colours) {
    write_quietly(probe_questions(ask_colours));
    std::string answers;
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(probe_timeout_ms);
    while (!read_probe_answers(answers).device_attributes) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd in{input_fd, POLLIN, 0};
      const int ready = ::poll(&in, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      std::array<char, 256> bytes{};
      const ssize_t count = ::read(input_fd, bytes.data(), bytes.size());
      if (count <= 0) break;
      answers.append(bytes.data(), static_cast<std::size_t>(count));
    }
    ProbeAnswers got = read_probe_answers(answers);
    decoder_.feed(got.typed);
    last_input_ = std::chrono::steady_clock::now();
    return got;
  }

  // The cell size from the terminal's size in pixels, where it tells one.
  static CellPixels cell_from_window_size() {
    winsize size{};
    if (::ioctl(output_fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
      return {};
    }
    return {size.ws_xpixel / size.ws_col, size.ws_ypixel / size.ws_row};
  }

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
    for (std::size_t i = 0; i < leaving_signal_numbers.size(); ++i) {
      ::sigaction(leaving_signal_numbers[i], &action, &previous_[i]);
    }
    action.sa_handler = note_resize;
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGWINCH, &action, &previous_winch_);
    // Suspending and continuing keep each other out.
    saved_terminal.suspend_action = restarting_action(suspend_game, SIGCONT);
    ::sigaction(SIGTSTP, &saved_terminal.suspend_action, &previous_suspend_);
    const struct sigaction resume = restarting_action(continue_game, SIGTSTP);
    ::sigaction(SIGCONT, &resume, &previous_continue_);
  }

  void remove_signal_handlers() {
    for (std::size_t i = 0; i < leaving_signal_numbers.size(); ++i) {
      ::sigaction(leaving_signal_numbers[i], &previous_[i], nullptr);
    }
    ::sigaction(SIGWINCH, &previous_winch_, nullptr);
    ::sigaction(SIGTSTP, &previous_suspend_, nullptr);
    ::sigaction(SIGCONT, &previous_continue_, nullptr);
  }

  // A leaving signal ends the run from the key wait it came in.
  void act_on_leaving_signal() {
    const int signal_number = saved_terminal.leaving;
    if (signal_number == 0 || saved_terminal.ending != 0) return;
    saved_terminal.ending = signal_number;
    throw EndedBySignal{signal_number};
  }

  // Whether a key waits for the game. While the terminal is too small none
  // does: what is typed is dropped, but for Ctrl-X (and Ctrl-C), which
  // leave.
  bool key_ready() {
    if (too_small_ && decoder_.key_waiting()) decoder_.keep_only(key::ctrl_x);
    return decoder_.key_waiting();
  }

  void redraw_all() {
    std::string out(clear_sequence);
    if (painter_) out += painter_->forget();
    write_quietly(out);
    writer_.forget();
    renderer_->forget();
    displayed_.forget();
    request_shown_ = false;
    title_.clear();
    status_shown_.clear();
  }

  void measure() {
    winsize size{};
    if (::ioctl(output_fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
      rows_ = size.ws_row;
      cols_ = size.ws_col;
      if (painter_ && size.ws_xpixel > 0 && size.ws_ypixel > 0) {
        // A new font or size: the cells' pixels with it.
        painter_->set_cell({size.ws_xpixel / size.ws_col, size.ws_ypixel / size.ws_row});
      }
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
    too_small_ = rows_ < least_rows || cols_ < term_cols;
    if (too_small_) {
      if (!request_shown_) show_size_request();
      return;
    }
    // 25 rows or more: all of them, in the middle; 24: rows 1 to 24, and
    // the title bar's text as the window's title.
    const int first_row = rows_ >= term_rows ? 0 : 1;
    const int top = (rows_ - (term_rows - first_row)) / 2;
    const int left = (cols_ - term_cols) / 2;
    if (const std::string status = status_update(top + term_rows - first_row, left);
        !status.empty()) {
      write_all(status, [this] { act_on_leaving_signal(); });
    }
    const VideoPage* page = displayed_.changed();
    if (page == nullptr) return;
    const TermFrame& rendered = renderer_->render(*page);
    std::string out;
    if (painter_) {
      TermFrame frame = rendered;
      const CellMap<CellView>& views = renderer_->views();
      for (int row = first_row; row < term_rows; ++row) {
        const bool last_row = top + row - first_row == rows_ - 1;
        for (int col = 0; col < term_cols; ++col) {
          const auto index = static_cast<std::size_t>(row * term_cols + col);
          if (painter_->in_pixels(views[index], last_row)) {
            frame[index] = under_pixels(views[index].text
                                            ? frame[index]
                                            : TermCell{U' ', ega_palette[views[index].main_colour],
                                                       ega_palette[views[index].main_colour]});
          } else if (!views[index].text) {
            frame[index] = in_palette(frame[index]);
          }
        }
      }
      out = writer_.update(frame, top, left, first_row);
      out += painter_->update(*page, views, renderer_->changed(), top, left, first_row, rows_ - 1);
    } else {
      out = writer_.update(rendered, top, left, first_row);
    }
    if (first_row == 1) out += title_update(rendered);
    write_all(out, [this] { act_on_leaving_signal(); });
    displayed_.mark_shown();
  }

  // The status line on the given row, when it changed and the terminal has
  // the row; the cursor and colours the frame's writer left are kept.
  std::string status_update(int row, int left) {
    if (row >= rows_ || status_ == status_shown_) return "";
    status_shown_ = status_;
    // ESC 7 and ESC 8 save and restore the cursor and its colours.
    return "\x1b"
           "7\x1b[" +
           std::to_string(row + 1) + ";" + std::to_string(left + 1) + "H\x1b[0m" + status_ +
           "\x1b[K\x1b"
           "8";
  }

  // The text of the title bar as the window's title, when it changed.
  std::string title_update(const TermFrame& frame) {
    std::string title;
    for (int col = 0; col < term_cols; ++col) {
      const char32_t symbol = frame[static_cast<std::size_t>(col)].symbol;
      title += symbol > U' ' && symbol < U'\x7f' ? static_cast<char>(symbol) : ' ';
    }
    const auto first = title.find_first_not_of(' ');
    title = first == std::string::npos
                ? ""
                : title.substr(first, title.find_last_not_of(' ') + 1 - first);
    if (title.empty()) title = "Tickertape Duel";
    if (!announced_title_.empty()) title += " - " + announced_title_;
    if (title == title_) return "";
    title_ = title;
    return "\x1b]2;" + title + "\x07";
  }

  void show_size_request() {
    const std::string request = "Please make the terminal at least 80 x 24 (it is " +
                                std::to_string(cols_) + " x " + std::to_string(rows_) +
                                "). Keys typed meanwhile are dropped; Ctrl-X leaves.";
    std::string out = "\x1b[0m\x1b[2J";
    int row = 1;
    for (const std::string& line : wrapped(request, std::max(cols_, 1))) {
      if (row > rows_) break;
      out += "\x1b[" + std::to_string(row++) + ";1H" + line;
    }
    write_quietly(out);
    request_shown_ = true;
  }

  // How long the wait may sleep: without end, but for the pause that tells
  // a lone Esc from the start of a key's sequence.
  int wait_timeout_ms() const {
    if (!decoder_.sequence_pending()) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        last_input_ + escape_delay_ - std::chrono::steady_clock::now());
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
    if (decoder_.sequence_pending() && now - last_input_ >= escape_delay_) decoder_.pause();
  }

  // A terminal that hangs up also sends SIGHUP, which may come a moment
  // after the hang-up is seen here: the run ends as that signal ends it.
  [[noreturn]] void terminal_gone() {
    if (saved_terminal.leaving == 0) {
      saved_terminal.hung_up = 1;
      saved_terminal.leaving = SIGHUP;
    }
    act_on_leaving_signal();
    throw KeyboardLost("the terminal has closed; the game cannot go on without its keyboard");
  }

  bool mute_;
  DisplayedPage displayed_;  // drawn in the terminal when shown
  int rows_ = term_rows;
  int cols_ = term_cols;
  bool request_shown_ = false;
  bool too_small_ = false;
  std::string title_;            // the window title set, at 24 rows
  std::string announced_title_;  // what the program asked the title to say
  std::string status_;           // the line below the game
  std::string status_shown_;     // as it is on the terminal
  std::vector<std::string> notes_;
  TermDescription description_;
  FrameWriter writer_;
  std::optional<TermRenderer> renderer_;  // once the terminal has told what it shows
  std::optional<PixelPainter> painter_;   // when the terminal shows pixels
  TermKeyDecoder decoder_;
  std::chrono::milliseconds escape_delay_{default_escape_delay_ms};
  std::chrono::steady_clock::time_point last_input_{};
  std::array<int, 2> wake_pipe_{-1, -1};  // the signals' wake-ups: read end, write end
  std::atomic<bool> woken_{false};
  std::array<struct sigaction, leaving_signal_numbers.size()> previous_{};
  struct sigaction previous_winch_ {};
  struct sigaction previous_suspend_ {};
  struct sigaction previous_continue_ {};
};

}  // namespace

std::unique_ptr<Platform> make_term_frontend(const FrontendOptions& options) {
  return std::make_unique<TermPlatform>(options);
}

}  // namespace td
