// The command line of tickertape-duel.
#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/frontend_names.hpp"
#include "platform/frontend_options.hpp"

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
    std::string svg_file;
  };
  std::optional<Report> report;  // --report GAME OUT.svg

  // Playing together.
  std::optional<std::string> host;  // --host [ADDR:]PORT
  std::optional<std::string> join;  // --join HOST:PORT
  std::optional<std::string> code;  // --code CODE
  int players = 1;                  // --players N: a headless host's players
  std::optional<std::string> site;  // --site DIR: the browser build a host serves
};

// A bad command line; what() is one line that says what is wrong.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

Options parse_command_line(const std::vector<std::string>& arguments);

// One option as --help and the manual page describe it: its names and what
// it takes, then what it does in one paragraph. The one list of the options
// that both are made from.
struct OptionHelp {
  std::string_view synopsis;  // "--keys FILE", "-h, --help"
  std::string_view text;
};
std::span<const OptionHelp> option_help();

// The text of --help.
std::string usage_text();
// The options as the OPTIONS section of a manual page in roff.
std::string manual_page_options();

constexpr const char* program_name = "tickertape-duel";

}  // namespace td
