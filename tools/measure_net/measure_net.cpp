// SPDX-License-Identifier: GPL-3.0-or-later
// Measures a game played together across a slow link, on this machine
// alone: a host and two joined players (the typist and the other player),
// in this one process, each player reaching the host through a link of its
// own (the test support's LinkProxy) that delays every byte by the same time
// each way. The host and the players are the net layer's, over the layers
// the program puts over its frontend, on a keyboard that the measuring
// thread types into (TypedKeyboard); a key is on a machine's screen when its
// game has read and drawn it (ShownKeys). No frontend's drawing is counted,
// only the network and the game.
//
//   measure-net [--quick]
//
// One line per figure: at 0, 50 and 150 ms each way, key to screen on the
// typist's, the other player's and the host's machines; the gap between
// two keys typed at once as the other player's machine sees them; ten keys
// typed at once until the last is on every screen; the time back after the
// typist's link is cut for 10 s, 60 s and 90 s (longer than either side
// waits for the other's pings, so that both let the connection go and the
// player comes back on a new one). --quick plays a few keys at 0 and 50 ms
// with 1 s and 2 s cuts, to show that the tool runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "measured_machine.hpp"
#include "support/link_proxy.hpp"

namespace td::measure {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::LinkProxy;

// Nothing waits longer than this for a key to be on a screen (a cut's
// key: this long after the link is back, enough for players that try to
// reconnect at most 15 s apart).
constexpr seconds longest_wait{60};

struct Plan {
  std::vector<milliseconds> delays;
  int single_keys = 0;  // typed one at a time
  int pairs = 0;        // of keys typed at once
  int tens = 0;         // of ten keys typed at once
  std::vector<seconds> cuts;
};

Plan plan_for(bool quick) {
  if (quick) return {{milliseconds(0), milliseconds(50)}, 3, 1, 1, {seconds(1), seconds(2)}};
  return {{milliseconds(0), milliseconds(50), milliseconds(150)},
          20,
          10,
          3,
          {seconds(10), seconds(60), seconds(90)}};
}

// The keys typed go into the first player's name, so that each one changes
// the screen: a letter, or Backspace taking one back. The name never grows
// past ten letters.
constexpr char backspace = 8;
constexpr char leave = 0x18;  // Ctrl-X

double to_ms(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

std::string ms_text(double ms) {
  std::ostringstream text;
  text.precision(1);
  text << std::fixed << ms << " ms";
  return text.str();
}

std::string median_and_worst(std::vector<double> values) {
  if (values.empty()) return "not measured";
  std::sort(values.begin(), values.end());
  return "median " + ms_text(values[values.size() / 2]) + ", worst " + ms_text(values.back()) +
         " (" + std::to_string(values.size()) + (values.size() == 1 ? " time)" : " times)");
}

class MeasurementFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A host on 127.0.0.2 and its two players, each joined through a link on
// an address of its own with the host's port, which the host answers to.
class PlayedTogether {
 public:
  explicit PlayedTogether(milliseconds delay)
      : host_(host_settings()),
        typist_link_("127.0.0.3", host_.port(), "127.0.0.2", host_.port()),
        other_link_("127.0.0.4", host_.port(), "127.0.0.2", host_.port()),
        host_machine_(host_) {
    for (LinkProxy* link : {&typist_link_, &other_link_}) {
      link->set_delay(LinkProxy::Direction::both, delay);
    }
    typist_.emplace(join(typist_link_));
    other_.emplace(join(other_link_));
    // Two players are counted; the first name is typed next.
    host_machine_.type("xy2");
    expected_ = 3;
    settle();
  }

  ~PlayedTogether() {
    host_machine_.type(std::string_view(&leave, 1));
    const auto deadline = Clock::now() + seconds(20);
    for (MeasuredMachine* machine : machines()) machine->wait_until_over(deadline);
  }

  std::vector<MeasuredMachine*> machines() { return {&*typist_, &*other_, &host_machine_}; }
  MeasuredMachine& typist() { return *typist_; }
  MeasuredMachine& other() { return *other_; }
  LinkProxy& typist_link() { return typist_link_; }

  // The typist types these keys at once; the number of the first of them.
  std::size_t type(std::string_view keys) {
    const std::size_t first = expected_ + 1;
    typist_->type(keys);
    expected_ += keys.size();
    return first;
  }

  // Waits until every machine has shown every key typed so far.
  void settle() {
    const auto deadline = Clock::now() + longest_wait;
    for (MeasuredMachine* machine : machines()) {
      if (!machine->screen().shown_at(expected_, deadline)) {
        throw MeasurementFailed("a machine did not show every key within " +
                                std::to_string(longest_wait.count()) + " s");
      }
    }
  }

 private:
  static net::HostSettings host_settings() {
    net::HostSettings settings;
    settings.address = {"127.0.0.2", 0};
    settings.players = 2;
    settings.names = std::vector<std::string>{"127.0.0.3", "127.0.0.4"};
    return settings;
  }

  std::unique_ptr<net::JoinedGame> join(const LinkProxy& link) {
    net::JoinSettings settings;
    settings.host = {link.address().substr(0, link.address().rfind(':')), link.port()};
    settings.code = host_.code();
    return std::make_unique<net::JoinedGame>(settings);
  }

  net::GameHost host_;
  LinkProxy typist_link_;
  LinkProxy other_link_;
  MeasuredMachine host_machine_;
  std::optional<MeasuredMachine> typist_;
  std::optional<MeasuredMachine> other_;
  std::size_t expected_ = 0;
};

// When the key was on every machine's screen, by machine, or nothing for a
// machine that did not show it in time.
std::vector<std::optional<Clock::time_point>> shown_everywhere(PlayedTogether& game,
                                                               std::size_t key,
                                                               Clock::time_point deadline) {
  std::vector<std::optional<Clock::time_point>> times;
  for (MeasuredMachine* machine : game.machines()) {
    times.push_back(machine->screen().shown_at(key, deadline));
  }
  return times;
}

// When the key was on the last of the screens, or nothing when the
// typist's game ended before or the deadline passed.
std::optional<Clock::time_point> shown_everywhere_unless_over(PlayedTogether& game, std::size_t key,
                                                              Clock::time_point deadline) {
  Clock::time_point latest{};
  for (MeasuredMachine* machine : game.machines()) {
    std::optional<Clock::time_point> shown;
    while (!shown && Clock::now() < deadline && !game.typist().over()) {
      shown = machine->screen().shown_at(key, std::min(deadline, Clock::now() + milliseconds(50)));
    }
    if (!shown) return {};
    latest = std::max(latest, *shown);
  }
  return latest;
}

Clock::time_point must_have(const std::optional<Clock::time_point>& time) {
  if (!time) throw MeasurementFailed("a key was not on every screen in time");
  return *time;
}

void key_to_screen(PlayedTogether& game, const Plan& plan, const std::string& at) {
  static const char* const names[] = {"the typist's", "the other player's", "the host's"};
  std::vector<std::vector<double>> times(3);
  for (int i = 0; i < plan.single_keys; ++i) {
    game.settle();
    const auto typed = Clock::now();
    const std::size_t key = game.type(i % 2 == 0 ? "a" : std::string_view(&backspace, 1));
    const auto shown = shown_everywhere(game, key, typed + longest_wait);
    for (std::size_t m = 0; m < shown.size(); ++m) {
      times[m].push_back(to_ms(must_have(shown[m]) - typed));
    }
  }
  for (std::size_t m = 0; m < times.size(); ++m) {
    std::cout << at << "key to screen on " << names[m]
              << " machine (typed by the typist): " << median_and_worst(times[m]) << std::endl;
  }
}

void two_at_once(PlayedTogether& game, const Plan& plan, const std::string& at) {
  const std::string back_twice(2, backspace);
  std::vector<double> gaps;
  for (int i = 0; i < plan.pairs; ++i) {
    game.settle();
    const auto typed = Clock::now();
    const std::size_t first = game.type(i % 2 == 0 ? "ab" : back_twice);
    ShownKeys& screen = game.other().screen();
    const auto one = must_have(screen.shown_at(first, typed + longest_wait));
    const auto two = must_have(screen.shown_at(first + 1, typed + longest_wait));
    gaps.push_back(to_ms(two - one));
  }
  if (plan.pairs % 2 == 1) {
    game.settle();
    game.type(back_twice);
  }
  std::cout << at << "two keys typed at once, the gap between them on the other player's screen: "
            << median_and_worst(gaps) << std::endl;
}

void ten_at_once(PlayedTogether& game, const Plan& plan, const std::string& at) {
  const std::string ten = "ababa" + std::string(5, backspace);
  std::vector<double> times;
  for (int i = 0; i < plan.tens; ++i) {
    game.settle();
    const auto typed = Clock::now();
    const std::size_t last = game.type(ten) + ten.size() - 1;
    Clock::time_point latest = typed;
    for (const auto& shown : shown_everywhere(game, last, typed + longest_wait)) {
      latest = std::max(latest, must_have(shown));
    }
    times.push_back(to_ms(latest - typed));
  }
  std::cout << at << "ten keys typed at once, until the last is on every screen: "
            << median_and_worst(times) << std::endl;
}

// The typist's link passes nothing for the cut's time, as a link that
// drops every packet; halfway through, the typist types a key. The time
// back runs from the link's return until that key is on every screen. What
// the link held goes on the moment it returns (the wait of a real link's
// retransmissions is not in the figure). Whether the game went on: a
// player that does not come back ends the measuring of cuts at this delay.
bool back_after_cut(PlayedTogether& game, seconds cut, const std::string& at) {
  game.settle();
  std::cout << at << "back after a " << cut.count()
            << " s cut of the typist's link: " << std::flush;
  game.typist_link().hold();
  std::this_thread::sleep_for(cut / 2);
  const std::size_t key = game.type("a");
  std::this_thread::sleep_for(cut - cut / 2);
  const auto back = Clock::now();
  game.typist_link().resume();
  const auto shown = shown_everywhere_unless_over(game, key, back + longest_wait);
  if (!shown && game.typist().over()) {
    std::cout << "not measured: players do not reconnect yet" << std::endl;
    return false;
  }
  if (!shown) {
    throw MeasurementFailed("the key typed during the cut was not on every screen within " +
                            std::to_string(longest_wait.count()) + " s of the link's return");
  }
  const Clock::time_point latest = std::max(back, *shown);
  std::cout << ms_text(to_ms(latest - back))
            << " (from the link's return until the key typed during the cut is on every "
               "screen)"
            << std::endl;
  game.settle();
  game.type(std::string_view(&backspace, 1));
  return true;
}

void measure_at(milliseconds delay, const Plan& plan) {
  const std::string at = std::to_string(delay.count()) + " ms each way: ";
  PlayedTogether game(delay);
  key_to_screen(game, plan, at);
  two_at_once(game, plan, at);
  ten_at_once(game, plan, at);
  for (const seconds cut : plan.cuts) {
    if (!back_after_cut(game, cut, at)) break;
  }
}

int run(bool quick) {
  const Plan plan = plan_for(quick);
  std::cout << "measure-net: a host and two players in this process, each player's link "
               "delaying every byte by the same time each way; a key is on a screen once that "
               "machine's game has read and drawn it; a cut passes nothing, either way, until the "
               "link returns"
            << std::endl;
  try {
    for (const milliseconds delay : plan.delays) measure_at(delay, plan);
  } catch (const std::exception& error) {
    std::cout << std::endl << "measure-net: " << error.what() << std::endl;
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace td::measure

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const bool quick = arguments.size() == 1 && arguments[0] == "--quick";
  if (!arguments.empty() && !quick) {
    std::cerr << "usage: measure-net [--quick]\n";
    return 2;
  }
  return td::measure::run(quick);
}
