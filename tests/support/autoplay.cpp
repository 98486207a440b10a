// SPDX-License-Identifier: GPL-3.0-or-later
// td_autoplay: plays whole games by reading the screen as a player would,
// answering every prompt (with mistakes, restarts and odd keys mixed in) and
// writes the keys it pressed as a key script. The recorded long games of
// the replay tests were made with it:
//
//   td_autoplay --seed 7 --rounds 300 [--computer-always] [--esc-rate N]
//               [--error-rate N] [--leave] > game.keys
//
// Its own choices come from a seeded generator, so the same seed gives the
// same script.
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/keys.hpp"
#include "game/run_game.hpp"
#include "platform/key_script.hpp"
#include "screen/text_grid.hpp"

namespace {

using Grid = std::vector<std::string>;

struct Settings {
  unsigned seed = 1;
  int rounds = 100;
  bool computer_always = false;
  int esc_per_mille = 3;      // chance of an Esc restart at a dialogue key, in 1/1000
  int error_percent = 15;     // chance of a mistake where a dialogue can refuse one
  bool leave_at_end = false;  // end the script with Ctrl-X instead of running out
};

struct Finished {};

class Autoplayer : public td::Platform {
 public:
  explicit Autoplayer(const Settings& settings) : settings_(settings), random_(settings.seed) {}

  void attach_pages(const td::VideoPages& pages) override { pages_ = &pages; }
  void set_video_mode(std::uint8_t /*mode*/) override { displayed_ = 0; }
  void show_page(int page) override { displayed_ = page; }

  td::KeyTest test_for_key() override {
    if (bytes_.empty()) decide();
    const td::KeyTest test{polls_left_, true};
    empty_polls_ += polls_left_;
    polls_left_ = 0;
    return test;
  }

  std::uint8_t read_key_byte() override {
    const std::uint8_t byte = bytes_.front();
    bytes_.pop_front();
    if (in_extended_) {
      in_extended_ = false;
      return byte;
    }
    if (byte == td::key::extended_prefix) {
      // An extended key: one token for both bytes.
      in_extended_ = true;
      script_ << td::format_key_event(empty_polls_, byte, bytes_.front()) << '\n';
    } else {
      script_ << td::format_key_event(empty_polls_, byte) << '\n';
    }
    empty_polls_ = 0;
    ++keys_since_progress_;
    return byte;
  }

  void ring_bell() override {}

  std::string script() const { return script_.str(); }

 private:
  int chance(int range) { return std::uniform_int_distribution<int>(0, range - 1)(random_); }
  bool percent(int p) { return chance(100) < p; }

  Grid grid() const {
    const std::string text = reader_.read_page((*pages_)[static_cast<std::size_t>(displayed_)]);
    Grid rows;
    for (std::size_t row = 0; row < 25; ++row) rows.push_back(text.substr(row * 81, 80));
    return rows;
  }

  static bool has(const Grid& g, int row, const std::string& text) {
    return g[static_cast<std::size_t>(row)].find(text) != std::string::npos;
  }
  static bool anywhere(const Grid& g, const std::string& text) {
    for (const auto& row : g)
      if (row.find(text) != std::string::npos) return true;
    return false;
  }

  // How long the player takes: mostly quick, sometimes a long think.
  std::uint64_t think_time() {
    const int kind = chance(100);
    if (kind < 55) return static_cast<std::uint64_t>(chance(40));
    if (kind < 85) return static_cast<std::uint64_t>(chance(2000));
    if (kind < 98) return static_cast<std::uint64_t>(chance(60000));
    return static_cast<std::uint64_t>(200000 + chance(800000));
  }

  void press(std::uint8_t byte) { bytes_.push_back(byte); }
  void press_extended(std::uint8_t scan) {
    bytes_.push_back(0);
    bytes_.push_back(scan);
  }

  // Any key that leaves a screen: mostly ordinary keys, sometimes an odd one.
  void any_key() {
    const int kind = chance(20);
    if (kind == 0) {
      static const std::uint8_t scans[] = {0x48, 0x50, 0x4B, 0x4D, 0x3B, 0x44, 0x85, 0x47, 0x53};
      press_extended(scans[chance(9)]);
    } else if (kind == 1) {
      press(td::key::enter);
    } else if (kind == 2) {
      press(td::key::space);
    } else {
      press(static_cast<std::uint8_t>(" abcdefghijklmnopqrstuvwxyz0123456789.,"[chance(39)]));
    }
  }

  std::uint8_t random_letter() {
    static const std::string letters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz.   [^_`";
    return static_cast<std::uint8_t>(
        letters[static_cast<std::size_t>(chance(static_cast<int>(letters.size())))]);
  }

  // A number read from a grid row after a label, or -1.
  static long number_after(const std::string& row, const std::string& label) {
    const auto at = row.find(label);
    if (at == std::string::npos) return -1;
    std::size_t i = at + label.size();
    while (i < row.size() && row[i] == ' ') ++i;
    long value = -1;
    while (i < row.size() && row[i] >= '0' && row[i] <= '9') {
      value = (value < 0 ? 0 : value * 10) + (row[i] - '0');
      ++i;
    }
    return value;
  }

  void plan_name() {
    const int length = percent(20) ? 20 : 1 + chance(10);
    if (percent(settings_.error_percent)) press(td::key::enter);  // "Must have a name"
    for (int i = 0; i < length; ++i) {
      if (percent(settings_.error_percent / 3))
        press(static_cast<std::uint8_t>("1!#@*"[chance(5)]));
      if (percent(settings_.error_percent / 3) && i > 0) {
        press(td::key::backspace);
        press(random_letter());
      }
      press(random_letter());
    }
    if (length == 20 && percent(50)) press(random_letter());  // "Name is too long"
    press(td::key::enter);
  }

  void plan_quantity(long maximum) {
    if (maximum < 0) maximum = 0;
    if (percent(settings_.error_percent)) {
      // Too many: refused; then the digits go again with Backspace.
      const std::string wrong = std::to_string(maximum + 1 + chance(3000));
      for (const char c : wrong) press(static_cast<std::uint8_t>(c));
      press(td::key::enter);
      for (std::size_t i = 0; i < wrong.size() + 1; ++i) press(td::key::backspace);
    }
    if (percent(settings_.error_percent / 2)) press(static_cast<std::uint8_t>("x-+/"[chance(4)]));
    if (percent(5)) press(td::key::space);
    long quantity = maximum == 0 ? 0 : chance(static_cast<int>(maximum) + 1);
    if (percent(40)) quantity = maximum;
    if (quantity > 9999) quantity = 9999;
    if (!(quantity == 0 && percent(30))) {
      for (const char c : std::to_string(quantity)) press(static_cast<std::uint8_t>(c));
    }
    press(td::key::enter);
  }

  void decide() {
    polls_left_ = think_time();
    const Grid g = grid();
    const bool count_set = counted_;

    if (has(g, 3, "How many players?") && g[3][31] == ' ' && !has(g, 1, "Illegal")) {
      counted_ = false;
      if (round_done_ >= settings_.rounds) finish();
    }

    if (anywhere(g, "PLAYER SCORES")) keys_since_progress_ = 0;
    // An Esc restart now and then, once the players are counted, and
    // whenever the player seems stuck in a dialogue.
    const bool stuck = keys_since_progress_ > 400;
    if (count_set && (stuck || chance(1000) < settings_.esc_per_mille) &&
        !anywhere(g, "How many players?")) {
      keys_since_progress_ = 0;
      bytes_.clear();
      counted_ = false;
      press(td::key::esc);
      return;
    }

    if (has(g, 3, "How many players?") && g[3][31] == ' ') {
      planned_name_row_ = -1;
      if (percent(settings_.error_percent)) {
        press(static_cast<std::uint8_t>("0596x "[chance(6)]));
      }
      press(static_cast<std::uint8_t>('1' + chance(4)));
      return;
    }
    if (has(g, 3, "How many players?") && g[3][31] != ' ' &&
        !anywhere(g, "May the computer play also?")) {
      // Naming the players: a plan for each name, made when its row shows.
      int row = 5;
      for (int k = 1; k <= 4; ++k) {
        if (g[static_cast<std::size_t>(4 + k)].substr(32, 3) == std::to_string(k) + ". ") {
          row = 4 + k;
        }
      }
      if (row != planned_name_row_) {
        planned_name_row_ = row;
        plan_name();
        return;
      }
      // The plan ran out while the name is still asked for (error lines
      // took some of its keys): one more letter, then Enter.
      press(random_letter());
      press(td::key::enter);
      return;
    }
    if (anywhere(g, "May the computer play also?")) {
      planned_name_row_ = -1;
      counted_ = true;
      if (percent(settings_.error_percent)) press(static_cast<std::uint8_t>("xq1 "[chance(4)]));
      const bool yes = settings_.computer_always || percent(70);
      press(static_cast<std::uint8_t>(yes ? (percent(50) ? 'y' : 'Y') : (percent(50) ? 'n' : 'N')));
      return;
    }
    if (has(g, 22, "Enter # of shares to BUY")) {
      plan_quantity(number_after(g[22], "(Maximum is"));
      return;
    }
    if (has(g, 22, "Enter # of shares to SELL")) {
      long held = 0;
      const int area = g[21].find("SELL (1 - 7):") != std::string::npos
                           ? g[21][g[21].find("SELL (1 - 7):") + 15] - '0'
                           : 0;
      if (area >= 1 && area <= 7) {
        const std::string shares = g[static_cast<std::size_t>(6 + area)].substr(45, 10);
        held = 0;
        for (const char c : shares)
          if (c >= '0' && c <= '9') held = held * 10 + (c - '0');
      }
      plan_quantity(held);
      return;
    }
    if (has(g, 21, "Enter # of the Equity to")) {
      if (percent(settings_.error_percent)) press(static_cast<std::uint8_t>("089a "[chance(5)]));
      press(static_cast<std::uint8_t>('1' + chance(7)));
      return;
    }
    if (has(g, 19, "BUY/SELL/HOLD")) {
      if (percent(settings_.error_percent / 2)) press(static_cast<std::uint8_t>("xq1 "[chance(4)]));
      const int pick = chance(10);
      press(static_cast<std::uint8_t>(pick < 3   ? (percent(50) ? 'b' : 'B')
                                      : pick < 5 ? (percent(50) ? 's' : 'S')
                                                 : (percent(80) ? 'h' : 'H')));
      if (pick >= 5 && percent(5)) {
        bytes_.back() = 0;  // the Up arrow holds too
        press(0x48);
      }
      return;
    }
    if (anywhere(g, "THE MARKET SESSION") && has(g, 23, "proceed with game")) ++session_seen_;
    if (anywhere(g, "The Leading Newspaper")) {
      if (session_seen_ > 0) {
        ++round_done_;
        session_seen_ = 0;
      }
      if (round_done_ >= settings_.rounds && counted_) finish();
    }
    any_key();
  }

  [[noreturn]] void finish() {
    if (settings_.leave_at_end) {
      script_ << td::format_key_event(empty_polls_ + polls_left_, td::key::ctrl_x) << '\n';
    }
    throw Finished{};
  }

  Settings settings_;
  std::mt19937 random_;
  const td::VideoPages* pages_ = nullptr;
  int displayed_ = 0;
  td::TextGridReader reader_;
  std::deque<std::uint8_t> bytes_;
  bool in_extended_ = false;
  int keys_since_progress_ = 0;
  std::uint64_t polls_left_ = 0;
  std::uint64_t empty_polls_ = 0;
  std::ostringstream script_;
  bool counted_ = false;
  int planned_name_row_ = -1;
  int round_done_ = 0;
  int session_seen_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    const auto value = [&] { return i + 1 < argc ? std::atoi(argv[++i]) : 0; };
    if (option == "--seed") {
      settings.seed = static_cast<unsigned>(value());
    } else if (option == "--rounds") {
      settings.rounds = value();
    } else if (option == "--computer-always") {
      settings.computer_always = true;
    } else if (option == "--esc-rate") {
      settings.esc_per_mille = value();
    } else if (option == "--error-rate") {
      settings.error_percent = value();
    } else if (option == "--leave") {
      settings.leave_at_end = true;
    } else {
      std::cerr << "td_autoplay: unknown option " << option << '\n';
      return 2;
    }
  }
  Autoplayer player(settings);
  try {
    td::run_game(player);
  } catch (const Finished&) {
  }
  std::cout << "# Recorded by td_autoplay";
  for (int i = 1; i < argc; ++i) std::cout << ' ' << argv[i];
  std::cout << '\n' << player.script();
  return 0;
}
