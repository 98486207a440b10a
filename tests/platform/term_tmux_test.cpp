// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal frontend in a real terminal: the game runs in an 80 x 25
// tmux pane, gets its keys from tmux, and what the pane shows is compared
// with the headless runner's text grid of the same screen. After the game
// the terminal must be as it was before.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_game.hpp"
#include "support/wait_until.hpp"

namespace td::testing {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

bool tmux_available() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

// A line as a reader sees its text: every character outside ASCII (the
// block elements of pictures) as a space, trailing spaces dropped.
std::string text_of(const std::string& line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if (byte < 0x80) {
      out += line[i];
    } else if (byte >= 0xC0) {
      out += ' ';
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

Lines text_lines(const std::string& text) {
  Lines lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(text_of(line));
  while (lines.size() < 25) lines.emplace_back();
  return lines;
}

Lines text_lines(const Lines& raw) {
  Lines lines;
  for (const std::string& line : raw) lines.push_back(text_of(line));
  return lines;
}

// How the pane starts the game.
struct PaneSetup {
  int rows = 25;
  // The frontend's option; empty for the program's own choice.
  std::string frontend = "--frontend term";
  std::string environment;  // assignments put before the command
  // In a process group of its own in the terminal's foreground, as a
  // shell with job control runs it: then SIGTSTP stops it.
  bool own_group = false;
  // Standard error on the terminal (else into stderr.txt).
  bool stderr_on_terminal = false;
};

// The game in a tmux pane of its own server. The pane's shell notes the
// terminal settings before and after the game and the game's exit status.
class GamePane {
 public:
  GamePane(const TempDir& dir, const std::string& arguments = "", const PaneSetup& setup = {})
      : dir_(dir) {
    static std::atomic<int> counter{0};
    socket_ = "td-term-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    const std::string d = shell_quote(dir.path().string());
    const std::string launcher = setup.own_group ? shell_quote(TD_FOREGROUND_GROUP) + " " : "";
    const std::string script = "cd " + d +
                               "\n"
                               "stty -g >before.txt\n" +
                               setup.environment +
                               " sh -c 'echo $$ >pid.txt; exec \"$0\" \"$@\"' " + launcher +
                               shell_quote(TD_GAME_BINARY) + " " + setup.frontend + " " +
                               arguments + (setup.stderr_on_terminal ? "" : " 2>stderr.txt") +
                               "\n"
                               "echo $? >status.tmp\n"
                               "stty -g >after.txt\n"
                               "stty -a >after_all.txt\n"
                               "mv status.tmp status.txt\n"
                               "exec sleep 600\n";
    dir.write("pane.sh", script);
    // The server is asked again when it does not start, as a busy machine
    // can make it give up.
    const std::string session = "new-session -d -x 80 -y " + std::to_string(setup.rows) + " " +
                                shell_quote("sh " + (dir.path() / "pane.sh").string());
    for (int attempt = 0; attempt < 3 && tmux(session) != 0; ++attempt) tmux("kill-server");
  }
  ~GamePane() { tmux("kill-server"); }
  GamePane(const GamePane&) = delete;
  GamePane& operator=(const GamePane&) = delete;

  int tmux(const std::string& arguments) const {
    const std::string command =
        "tmux -L " + socket_ + " -f /dev/null " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str());
  }
  std::string tmux_output(const std::string& arguments) const {
    const auto out = dir_.path() / "tmux-out.txt";
    const std::string command = "tmux -L " + socket_ + " -f /dev/null " + arguments + " >" +
                                shell_quote(out.string()) + " 2>/dev/null";
    if (std::system(command.c_str()) != 0) return "";
    return read_file(out);
  }

  Lines screen() const { return text_lines(tmux_output("capture-pane -p -t 0")); }
  void send(const std::string& key) const { tmux("send-keys -t 0 " + shell_quote(key)); }
  std::string format(const std::string& name) const {
    std::string value = tmux_output("display-message -p -t 0 " + shell_quote(name));
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }

  // Waits until the pane shows these lines; the last capture otherwise.
  Lines wait_for_screen(const Lines& wanted) const {
    Lines shown;
    wait_until(
        [&] {
          shown = screen();
          return shown == wanted;
        },
        20s, 50ms);
    return shown;
  }
  // Waits until the pane shows the text on the row (any row: -1).
  bool wait_for_text(const std::string& text, int row = -1) const {
    return wait_until(
        [&] {
          const Lines shown = screen();
          for (std::size_t r = 0; r < shown.size(); ++r) {
            if ((row < 0 || r == static_cast<std::size_t>(row)) &&
                shown[r].find(text) != std::string::npos) {
              return true;
            }
          }
          return false;
        },
        20s, 50ms);
  }

  // The game's exit status as the pane's shell saw it, once it has ended.
  std::optional<int> wait_for_status() const {
    const auto file = dir_.path() / "status.txt";
    if (!wait_until([&] { return std::filesystem::exists(file); }, 20s, 50ms)) return std::nullopt;
    return std::stoi(read_file(file));
  }
  pid_t started_pid() const {
    return static_cast<pid_t>(std::stol(read_file(dir_.path() / "pid.txt")));
  }
  // The game's process: the one started, or (in a group of its own) the
  // launcher's child.
  pid_t game_pid() const {
    const pid_t started = started_pid();
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string stat = read_file(entry.path() / "stat");
      const auto close = stat.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream fields(stat.substr(close + 2));
      char state = 0;
      pid_t parent = 0;
      fields >> state >> parent;
      if (parent == started) return static_cast<pid_t>(std::stol(entry.path().filename()));
    }
    return started;
  }
  // The process's state letter (R, S, T...), or 0 when it is gone.
  static char state_of(pid_t pid) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
  }
  bool wait_for_state(pid_t pid, char state) const {
    return wait_until([&] { return state_of(pid) == state; }, 20s, 20ms);
  }
  // The settings of the pane's terminal as stty -g prints them, now.
  std::string terminal_settings() const {
    const auto out = dir_.path() / "settings-now.txt";
    const std::string command = "stty -g <" + shell_quote(format("#{pane_tty}")) + " >" +
                                shell_quote(out.string()) + " 2>/dev/null";
    if (std::system(command.c_str()) != 0) return "";
    return read_file(out);
  }
  std::string before_settings() const { return read_file(dir_.path() / "before.txt"); }

  // The terminal as the game found it: same settings, cursor shown, the
  // normal screen back.
  void expect_terminal_restored(const std::string& how) const {
    const std::string before = read_file(dir_.path() / "before.txt");
    EXPECT_FALSE(before.empty()) << how;
    EXPECT_EQ(read_file(dir_.path() / "after.txt"), before) << how;
    std::istringstream all(read_file(dir_.path() / "after_all.txt"));
    std::vector<std::string> settings;
    for (std::string word; all >> word;) settings.push_back(word);
    for (const char* setting : {"icanon", "echo", "isig", "icrnl"}) {
      EXPECT_TRUE(std::find(settings.begin(), settings.end(), setting) != settings.end())
          << how << ": " << setting;
    }
    EXPECT_EQ(format("#{alternate_on}"), "0") << how;
    EXPECT_EQ(format("#{cursor_flag}"), "1") << how;
  }

 private:
  const TempDir& dir_;
  std::string socket_;
};

#define REQUIRE_TMUX() \
  if (!tmux_available()) GTEST_SKIP() << "tmux is not installed (./test installs it)"

TEST(TermInTmux, ScreensShowTheTextOfTheHeadlessRunnerKeyByKey) {
  REQUIRE_TMUX();
  // The opening text, the title, the player count with an error line, the
  // names with an error line, the computer question with an error line.
  const std::vector<std::pair<std::string, std::string>> keys = {
      {"a", "a"},     {"b", "b"}, {"5", "5"},         {"1", "1"}, {"Enter", "Enter"},
      {"A", "\"A\""}, {"l", "l"}, {"Enter", "Enter"}, {"x", "x"}, {"n", "n"},
  };
  TempDir headless_dir;
  std::string script;
  for (const auto& key : keys) script += key.second + " ";
  const GameRun headless = run_headless(headless_dir, script);
  ASSERT_EQ(headless.status, 0) << headless.stderr_text;
  EXPECT_EQ(headless.screen_text(1).at(24).substr(0, 28), "  Press any key to continue.");
  EXPECT_NE(headless.screen_text(3).at(1).find("TRY AGAIN"), std::string::npos);

  TempDir dir;
  GamePane pane(dir);
  for (std::size_t n = 0; n <= keys.size(); ++n) {
    const Lines wanted = text_lines(headless.screen_text(static_cast<int>(n)));
    ASSERT_EQ(pane.wait_for_screen(wanted), wanted) << "screen " << n;
    if (n < keys.size()) pane.send(keys[n].first);
  }
  pane.send("C-x");
  EXPECT_EQ(pane.wait_for_status(), 3);
  pane.expect_terminal_restored("after the set-up");
}

TEST(TermInTmux, LeavingKeysEndTheGameAndGiveTheTerminalBack) {
  REQUIRE_TMUX();
  // At the title screen no players are counted yet: Esc ends the game too.
  for (const char* key : {"C-x", "C-c", "Escape", "M-o"}) {
    TempDir dir;
    GamePane pane(dir);
    ASSERT_TRUE(pane.wait_for_text("Press any key to continue.")) << key;
    pane.send("a");
    ASSERT_TRUE(pane.wait_for_text("TICKERTAPE DUEL", 0)) << key;
    pane.send(key);
    EXPECT_EQ(pane.wait_for_status(), 3) << key;
    pane.expect_terminal_restored(key);
  }
}

TEST(TermInTmux, SignalsEndTheGameAndGiveTheTerminalBack) {
  REQUIRE_TMUX();
  for (const int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    TempDir dir;
    GamePane pane(dir);
    ASSERT_TRUE(pane.wait_for_text("Press any key to continue.")) << signal_number;
    ASSERT_EQ(::kill(pane.game_pid(), signal_number), 0);
    EXPECT_EQ(pane.wait_for_status(), 128 + signal_number) << signal_number;
    pane.expect_terminal_restored("signal " + std::to_string(signal_number));
  }
}

TEST(TermInTmux, ASmallTerminalDropsTheKeysTypedAndIsDrawnWholeWhenBigEnough) {
  REQUIRE_TMUX();
  TempDir headless_dir;
  const GameRun headless = run_headless(headless_dir, "a");
  ASSERT_EQ(headless.status, 0) << headless.stderr_text;
  const Lines opening = text_lines(headless.screen_text(0));
  const Lines title = text_lines(headless.screen_text(1));

  TempDir dir;
  GamePane pane(dir);
  ASSERT_EQ(pane.wait_for_screen(opening), opening);
  pane.tmux("resize-window -t 0 -x 60 -y 20");
  EXPECT_TRUE(pane.wait_for_text("Please make the terminal at least 80 x 24 (it is 60 x 20).", 0));
  EXPECT_TRUE(pane.wait_for_text("Keys typed meanwhile are dropped"));
  // Keys that would take the game on, typed while the warning shows.
  for (const char* key : {"a", "Space", "Enter"}) pane.send(key);
  ASSERT_TRUE(pane.wait_for_text("Keys typed meanwhile are dropped"));
  pane.tmux("resize-window -t 0 -x 80 -y 25");
  // The opening screen whole again, not one further on.
  EXPECT_EQ(pane.wait_for_screen(opening), opening);
  pane.send("a");
  EXPECT_EQ(pane.wait_for_screen(title), title);
  pane.send("C-x");
  EXPECT_EQ(pane.wait_for_status(), 3);
  pane.expect_terminal_restored("after resizing");
}

TEST(TermInTmux, At80x24TheSetUpShowsRows1To24AndTheTitleBarInTheWindowTitle) {
  REQUIRE_TMUX();
  // From the opening text through the set-up to the first scoreboard.
  const std::vector<std::pair<std::string, std::string>> keys = {
      {"a", "a"},         {"b", "b"}, {"2", "2"},         {"Enter", "Enter"}, {"A", "\"A\""},
      {"n", "n"},         {"n", "n"}, {"Enter", "Enter"}, {"B", "\"B\""},     {"o", "o"},
      {"Enter", "Enter"}, {"y", "y"}, {"Space", "Space"},
  };
  TempDir headless_dir;
  std::string script;
  for (const auto& key : keys) script += key.second + " ";
  const GameRun headless = run_headless(headless_dir, script);
  ASSERT_EQ(headless.status, 0) << headless.stderr_text;
  const int last = static_cast<int>(keys.size());
  ASSERT_NE(headless.screen_text(last).at(3).find("PLAYER SCORES"), std::string::npos);

  TempDir dir;
  PaneSetup setup;
  setup.rows = 24;
  GamePane pane(dir, "", setup);
  for (int n = 0; n <= last; ++n) {
    const std::vector<std::string> grid = headless.screen_text(n);
    Lines wanted = text_lines(std::vector<std::string>(grid.begin() + 1, grid.end()));
    wanted.emplace_back();  // the pane's 24 rows, as 25 lines
    ASSERT_EQ(pane.wait_for_screen(wanted), wanted) << "screen " << n;
    std::string title = grid.at(0);
    title.erase(0, title.find_first_not_of(' '));
    title.erase(title.find_last_not_of(' ') + 1);
    if (title.empty()) title = "Tickertape Duel";  // a screen without a title bar
    EXPECT_EQ(pane.format("#{pane_title}"), title) << "screen " << n;
    if (n < last) pane.send(keys[static_cast<std::size_t>(n)].first);
  }
  pane.send("C-x");
  EXPECT_EQ(pane.wait_for_status(), 3);
  pane.expect_terminal_restored("after the set-up at 80 x 24");
}

TEST(TermInTmux, SuspendedTheTerminalIsGivenBackAndContinuedTheScreenIsDrawnWhole) {
  REQUIRE_TMUX();
  TempDir headless_dir;
  const GameRun headless = run_headless(headless_dir, "a b");
  ASSERT_EQ(headless.status, 0) << headless.stderr_text;
  const Lines title = text_lines(headless.screen_text(1));
  const Lines players = text_lines(headless.screen_text(2));

  // Suspended from outside, and by Ctrl-Z at the keyboard.
  for (const std::string how : {"kill -TSTP", "Ctrl-Z"}) {
    TempDir dir;
    PaneSetup setup;
    setup.own_group = true;
    GamePane pane(dir, "", setup);
    ASSERT_TRUE(pane.wait_for_text("Press any key to continue.")) << how;
    pane.send("a");
    ASSERT_EQ(pane.wait_for_screen(title), title) << how;
    const pid_t game = pane.game_pid();
    if (how == "Ctrl-Z") {
      pane.send("C-z");
    } else {
      ASSERT_EQ(::kill(game, SIGTSTP), 0) << how;
    }
    ASSERT_TRUE(pane.wait_for_state(game, 'T')) << how << ": the game did not stop";
    // Stopped: the terminal as it was before the game.
    EXPECT_EQ(pane.terminal_settings(), pane.before_settings()) << how;
    EXPECT_EQ(pane.format("#{alternate_on}"), "0") << how;
    EXPECT_EQ(pane.format("#{cursor_flag}"), "1") << how;

    ASSERT_EQ(::kill(game, SIGCONT), 0) << how;
    // The alternate screen comes back cleared: the screen is drawn whole,
    // still the title screen (Ctrl-Z is no key of the game's).
    EXPECT_EQ(pane.wait_for_screen(title), title) << how;
    EXPECT_EQ(pane.format("#{alternate_on}"), "1") << how;
    EXPECT_NE(pane.terminal_settings(), pane.before_settings()) << how << ": not raw again";
    pane.send("b");
    EXPECT_EQ(pane.wait_for_screen(players), players) << how;
    pane.send("C-x");
    EXPECT_EQ(pane.wait_for_status(), 3) << how;
    pane.expect_terminal_restored("after " + how + " and SIGCONT");
  }
}

TEST(TermInTmux, TheSavedGameNoteLandsOnTheTerminalGivenBackInEveryEnding) {
  REQUIRE_TMUX();
  struct Ending {
    const char* what;
    const char* key;    // the leaving key, or none
    int signal_number;  // else the signal
    int status;
  };
  const std::vector<Ending> endings = {
      {"Ctrl-X", "C-x", 0, 3},
      {"Ctrl-C", "C-c", 0, 3},
      {"SIGTERM", nullptr, SIGTERM, 128 + SIGTERM},
      {"SIGINT", nullptr, SIGINT, 128 + SIGINT},
  };
  for (const Ending& ending : endings) {
    TempDir dir;
    PaneSetup setup;
    setup.stderr_on_terminal = true;
    GamePane pane(dir, "", setup);
    ASSERT_TRUE(pane.wait_for_text("Press any key to continue.")) << ending.what;
    pane.send("a");
    ASSERT_TRUE(pane.wait_for_text("TICKERTAPE DUEL", 0)) << ending.what;
    if (ending.key != nullptr) {
      pane.send(ending.key);
    } else {
      ASSERT_EQ(::kill(pane.game_pid(), ending.signal_number), 0) << ending.what;
    }
    EXPECT_EQ(pane.wait_for_status(), ending.status) << ending.what;
    pane.expect_terminal_restored(ending.what);
    // On the normal screen, where the shell goes on.
    EXPECT_TRUE(pane.wait_for_text("the game is saved; play on with: tickertape-duel --continue"))
        << ending.what;
  }
}

// Watching a game back: the row under the game says how it plays and what
// the keys do, and T takes the game over as a new saved game.
TEST(TermInTmux, AWatchedGameSaysHowItPlaysUnderTheGameAndTTakesItOver) {
  REQUIRE_TMUX();
  TempDir dir;
  // Two long waits: the watcher's keys come in the first.
  const auto game = dir.write("game.keys", "3000:k 3000:k\n");
  PaneSetup setup;
  setup.rows = 26;
  setup.environment = "XDG_STATE_HOME=" + shell_quote((dir.path() / "state").string());
  GamePane pane(dir, "--watch " + shell_quote(game.string()), setup);
  const struct {
    const char* key;  // sent once the line before is shown
    const char* line;
  } steps[] = {
      {nullptr, "Watching at speed 1   Space: pause"},
      {"Space", "Paused (speed 1)"},
      {"+", "Paused (speed 2)"},
      {"Space", "Watching at speed 2"},
      {"Right", nullptr},
      {"Right", "Watched to the end   T: play on from here"},
      {"T", "Playing on from the watched game, saved as a new game"},
  };
  for (const auto& step : steps) {
    if (step.key) pane.send(step.key);
    if (step.line) {
      ASSERT_TRUE(pane.wait_for_text(step.line, 25)) << step.line;
    }
  }
  pane.send("C-x");
  EXPECT_EQ(pane.wait_for_status(), 3);
  pane.expect_terminal_restored("after watching");
  EXPECT_NE(read_file(dir.path() / "stderr.txt")
                .find("the game is saved; play on with: tickertape-duel --continue"),
            std::string::npos);
  const auto runs = saved_runs(dir.path() / "state" / "tickertape-duel");
  ASSERT_EQ(runs.size(), 1u) << "the run taken over, and only it";
  EXPECT_NE(read_file(runs.front()).find("\n# continues game.keys: its first 2 key bytes"),
            std::string::npos)
      << read_file(runs.front());
}

TEST(TermInTmux, ADeadDisplayFallsBackToTheTerminalWithOneLineSayingWhy) {
  REQUIRE_TMUX();
  TempDir dir;
  PaneSetup setup;
  setup.frontend = "";  // the program's own choice
  // SDL's libraries (D-Bus) keep an allocation from the failed attempt to
  // the end; the leak check stays on everywhere else.
  setup.environment = "DISPLAY=:" + std::to_string(dead_display()) +
                      " WAYLAND_DISPLAY= ASAN_OPTIONS=detect_leaks=0";
  GamePane pane(dir, "--no-save", setup);
  ASSERT_TRUE(pane.wait_for_text("Press any key to continue."));
  pane.send("C-x");
  EXPECT_EQ(pane.wait_for_status(), 3);
  const std::string said = read_file(dir.path() / "stderr.txt");
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_EQ(said.rfind("tickertape-duel: no window (", 0), 0u) << said;
  EXPECT_NE(said.find("); playing in the terminal\n"), std::string::npos) << said;
  pane.expect_terminal_restored("after a dead display");
}

TEST(TermInTmux, ABadEscapeDelayIsNamedInOneLineAndTheUsualOneTaken) {
  REQUIRE_TMUX();
  TempDir dir;
  PaneSetup setup;
  setup.environment = "ESCDELAY=soon";
  GamePane pane(dir, "--no-save", setup);
  ASSERT_TRUE(pane.wait_for_text("Press any key to continue."));
  pane.send("C-x");
  EXPECT_EQ(pane.wait_for_status(), 3);
  EXPECT_EQ(read_file(dir.path() / "stderr.txt"),
            "tickertape-duel: ESCDELAY \"soon\" is no number of milliseconds from 0 to 60000; "
            "waiting 1000 ms for the rest of a key after Esc\n");
}

TEST(TermInTmux, ForcedPixelsThatTmuxDoesNotAnswerForAreBlocksWithOneLineSayingSo) {
  REQUIRE_TMUX();
  for (const std::string graphics : {"sixel", "kitty"}) {
    TempDir dir;
    PaneSetup setup;
    setup.environment = "LANG=C.UTF-8";
    GamePane pane(dir, "--no-save --term-graphics " + graphics, setup);
    ASSERT_TRUE(pane.wait_for_text("A stock-market game for one to four players")) << graphics;
    pane.send("a");
    // The city of the title screen in block elements, not left blank.
    const auto in_blocks = [](const std::string& shown) {
      return std::any_of(shown.begin(), shown.end(),
                         [](char byte) { return static_cast<unsigned char>(byte) >= 0x80; });
    };
    std::string shown;
    wait_until(
        [&] {
          shown = pane.tmux_output("capture-pane -p -t 0");
          return in_blocks(shown);
        },
        20s, 50ms);
    EXPECT_TRUE(in_blocks(shown)) << graphics << ": " << shown;
    pane.send("C-x");
    EXPECT_EQ(pane.wait_for_status(), 3) << graphics;
    const std::string said = read_file(dir.path() / "stderr.txt");
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << graphics << ": " << said;
    EXPECT_NE(said.find("does not answer that it shows " + graphics), std::string::npos)
        << graphics << ": " << said;
  }
}

TEST(TermInTmux, AnIdleWaitIsRecordedAsItsMillisecondsAndTheGameReplaysHeadless) {
  REQUIRE_TMUX();
  TempDir dir;
  const auto recording = dir.path() / "recorded.keys";
  const auto trace = dir.path() / "trace.txt";
  const auto screens = dir.path() / "term-screens";
  const auto reached = [&screens](const char* name) {
    return wait_until([&] { return std::filesystem::exists(screens / name); }, 20s, 20ms);
  };
  GamePane pane(dir, "--record " + shell_quote(recording.string()) + " --trace " +
                         shell_quote(trace.string()) + " --screens " +
                         shell_quote(screens.string()));
  ASSERT_TRUE(reached("00000.png"));
  const auto first_key = std::chrono::steady_clock::now();
  pane.send("a");
  ASSERT_TRUE(reached("00001.png"));
  const auto wait_seen = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(1s);  // the game left idle, not a wait for something
  const auto second_key = std::chrono::steady_clock::now();
  pane.send("b");
  const IdleTime idle =
      idle_between(first_key, wait_seen, second_key, std::chrono::steady_clock::now());
  ASSERT_TRUE(reached("00002.png"));
  pane.send("C-x");
  ASSERT_EQ(pane.wait_for_status(), 3);

  const std::vector<std::uint64_t> counts = recorded_poll_counts(recording);
  ASSERT_EQ(counts.size(), 3u) << read_file(recording);
  expect_polls_for_idle_time(counts[1], idle);
  expect_replays_to_the_same_game(recording, trace, screens);
}

}  // namespace
}  // namespace td::testing

namespace td::testing {
namespace {

// A game killed outright in the middle of a purchase, then continued in a
// new pane: the same screen comes back and the game plays on as it would
// have without the break, as a headless replay of its history shows.
TEST(TermInTmux, AGameKilledMidTurnIsContinuedInANewPaneAsIfNeverStopped) {
  REQUIRE_TMUX();
  TempDir dir;
  const auto state = dir.path() / "state";
  PaneSetup setup;
  setup.environment = "XDG_STATE_HOME=" + shell_quote(state.string());

  Lines killed_at;
  {
    TempDir first_dir;
    GamePane first(first_dir, "", setup);
    ASSERT_TRUE(first.wait_for_text("Press any key to continue."));
    for (const char* key : {"k", "k", "1", "A", "n", "n", "Enter", "y"}) first.send(key);
    ASSERT_TRUE(first.wait_for_text("Press any key to proceed with \"TICKERTAPE DUEL\""));
    first.send("k");
    ASSERT_TRUE(first.wait_for_text("PLAYER SCORES"));
    first.send("k");
    ASSERT_TRUE(first.wait_for_text("BUY/SELL/HOLD"));
    first.send("b");
    ASSERT_TRUE(first.wait_for_text("Enter # of the Equity to BUY"));
    first.send("3");
    ASSERT_TRUE(first.wait_for_text("Maximum is"));
    killed_at = first.screen();
    ASSERT_EQ(::kill(first.game_pid(), SIGKILL), 0);
    EXPECT_EQ(first.wait_for_status(), 128 + SIGKILL);
  }
  const auto killed_runs = saved_runs(state / "tickertape-duel");
  ASSERT_EQ(killed_runs.size(), 1u);

  TempDir second_dir;
  GamePane second(second_dir, "--continue", setup);
  EXPECT_EQ(second.wait_for_screen(killed_at), killed_at);
  for (const char* key : {"1", "0", "0", "Enter"}) second.send(key);
  ASSERT_TRUE(second.wait_for_text("BUY/SELL/HOLD"));
  second.send("h");
  ASSERT_TRUE(second.wait_for_text("Press any key to proceed with game."));
  second.send("k");
  ASSERT_TRUE(second.wait_for_text("THE MARKET SESSION"));
  const Lines session = second.screen();
  second.send("C-x");
  EXPECT_EQ(second.wait_for_status(), 3);

  // The continued run holds the whole game: replayed headless, its session
  // is the one the pane showed.
  // The continued run is the one beside the killed run; their names, begun
  // in the same second, need not sort in the order they were made.
  auto runs = saved_runs(state / "tickertape-duel");
  ASSERT_EQ(runs.size(), 2u);
  std::erase(runs, killed_runs.front());
  ASSERT_EQ(runs.size(), 1u);
  TempDir replay_dir;
  const GameRun replay = run_headless(replay_dir, read_file(runs.front()));
  int last = 0;
  while (replay.has_screen(last + 1)) ++last;
  EXPECT_EQ(text_lines(replay.screen_text(last)), session);
}

}  // namespace
}  // namespace td::testing
