// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of tickertape-duel.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/frontend_names.hpp"
#include "platform/frontend_options.hpp"
#include "platform/user_error.hpp"

namespace td {

struct Options {
  std::optional<Frontend> frontend;  // empty: the best available
  std::optional<std::string> keys_file;
  std::optional<std::string> record_file;
  std::optional<std::string> screens_dir;
  std::optional<std::string> trace_file;
  FrontendOptions frontend_options;
  bool show_help = false;
  bool show_version = false;

  // Saved games.
  bool list_saves = false;                   // --saves
  std::optional<std::string> continue_game;  // --continue [GAME]; empty: the newest
  bool no_save = false;                      // --no-save
  bool save = false;                         // --save: the headless runner saves too
  struct Report {
    std::string game;
    std::string picture_file;  // a PNG when it ends in .png, else an SVG
  };
  std::optional<Report> report;           // --report GAME OUT
  std::optional<std::string> watch_game;  // --watch [GAME]; empty: the newest
  int watch_speed = 1;                    // --speed N

  // Playing together.
  std::optional<std::string> host;        // --host [ADDR:]PORT
  std::optional<std::string> join;        // --join HOST:PORT
  std::optional<std::string> code;        // --code CODE
  int players = 1;                        // --players N: a headless host's players
  std::optional<int> seat_time;           // --seat-time MINUTES: a lost player's seat kept
  std::optional<std::string> site;        // --site DIR: the browser build a host serves
  std::optional<std::string> tls_cert;    // --tls-cert FILE: a host's certificate
  std::optional<std::string> tls_key;     // --tls-key FILE: its private key
  std::optional<std::string> tls_ca;      // --tls-ca FILE: what a joining player trusts
  std::optional<std::string> public_url;  // --public-url URL: a host behind a proxy

  // The table server.
  std::optional<std::string> serve;      // --serve [ADDR:]PORT
  std::optional<std::string> state_dir;  // --state DIR: where the tables are kept
  std::optional<std::string> table;      // --table new|CODE, with --join
  // --limit NAME=N, in the order given: the server's limits and times.
  std::vector<std::pair<std::string, int>> server_limits;
};

// A bad command line; what() is one line that says what is wrong.
class UsageError : public UserError {
 public:
  explicit UsageError(const std::string& line) : UserError(line, usage_status) {}
};

Options parse_command_line(const std::vector<std::string>& arguments);

// What an option takes after its name, and how that sets the options. A
// value is the next argument or follows the name after "=".
namespace option_takes {
// No value ("--mute=1" is refused).
struct Nothing {
  void (*set)(Options& options);
};
// No value, and one given after "=" is not looked at (--help, --version).
struct NothingLooked {
  void (*set)(Options& options);
};
// One value; name is the option as given, for the refusals.
struct Value {
  void (*set)(Options& options, std::string_view name, const std::string& value);
};
// A value that may be left out: after "=", or the next argument unless that
// is an option; empty when left out.
struct OptionalValue {
  void (*set)(Options& options, std::string value);
};
struct TwoValues {
  void (*set)(Options& options, std::string first, std::string second);
};
}  // namespace option_takes
using OptionTakes =
    std::variant<option_takes::Nothing, option_takes::NothingLooked, option_takes::Value,
                 option_takes::OptionalValue, option_takes::TwoValues>;

// One option, written once: its names and what it takes as --help and the
// manual page show them ("--keys FILE", "-h, --help"), what it does in one
// paragraph, and how the parser reads it. The one list of the options that
// the parser, --help and the manual page are all made from.
struct OptionSpec {
  std::string_view synopsis;
  std::string_view text;
  OptionTakes takes;
};
std::span<const OptionSpec> option_table();

// The text of --help.
std::string usage_text();
// The options as the OPTIONS section of a manual page in roff.
std::string manual_page_options();

constexpr const char* program_name = "tickertape-duel";

}  // namespace td
