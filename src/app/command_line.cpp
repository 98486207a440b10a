#include "app/command_line.hpp"

#include <charconv>

#include "net/net_address.hpp"
#include "net/net_protocol.hpp"

namespace td {
namespace {

class ArgumentReader {
 public:
  explicit ArgumentReader(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  bool done() const { return next_ >= arguments_.size(); }

  // The next option's name, with an "=value" split off for value().
  std::string next_option() {
    std::string argument = arguments_[next_++];
    inline_value_.reset();
    if (argument.rfind("--", 0) == 0) {
      const auto equals = argument.find('=');
      if (equals != std::string::npos) {
        inline_value_ = argument.substr(equals + 1);
        argument.resize(equals);
      }
    }
    return argument;
  }

  std::string value(const std::string& option) {
    if (inline_value_) {
      std::string value = *inline_value_;
      inline_value_.reset();
      if (value.empty()) throw UsageError(option + " needs a value");
      return value;
    }
    if (done()) throw UsageError(option + " needs a value");
    return arguments_[next_++];
  }

  // The value of an option whose value may be left out: given with "=", or
  // the next argument unless that is an option.
  std::optional<std::string> optional_value() {
    if (inline_value_) {
      std::string value = *inline_value_;
      inline_value_.reset();
      return value;
    }
    if (done() || arguments_[next_].rfind("-", 0) == 0) return std::nullopt;
    return arguments_[next_++];
  }

  void no_value(const std::string& option) {
    if (inline_value_) throw UsageError(option + " takes no value");
  }

 private:
  const std::vector<std::string>& arguments_;
  std::size_t next_ = 0;
  std::optional<std::string> inline_value_;
};

int parse_players(const std::string& text) {
  int players = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), players);
  if (error != std::errc() || end != text.data() + text.size() || players < 1 || players > 16) {
    throw UsageError("--players \"" + net::shown_text(text) +
                     "\": give a whole number from 1 to 16");
  }
  return players;
}

// Playing together: what goes with --host and --join, and the addresses.
void check_playing_together(const Options& options, const std::vector<std::string>& arguments) {
  const auto given = [&](const char* name) {
    for (const std::string& argument : arguments) {
      if (argument == name || argument.rfind(std::string(name) + "=", 0) == 0) return true;
    }
    return false;
  };
  if (options.host && options.join) throw UsageError("--host and --join: choose one");
  if (options.join && !options.code) {
    throw UsageError("--join needs --code CODE: the join code that the host shows");
  }
  if (options.code && !options.join) throw UsageError("--code goes with --join HOST:PORT");
  if (options.join && options.continue_game) {
    throw UsageError(
        "--join plays the host's game; --continue plays a saved game alone: choose one");
  }
  if (!options.host && given("--players")) throw UsageError("--players goes with --host");
  if (!options.host && options.site) throw UsageError("--site goes with --host");
  try {
    if (options.host) net::parse_host_address(*options.host);
    if (options.join) net::parse_join_address(*options.join);
  } catch (const net::AddressError& error) {
    throw UsageError(std::string(options.host ? "--host " : "--join ") + error.what());
  }
}

int parse_scale(const std::string& text) {
  int scale = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), scale);
  if (error != std::errc() || end != text.data() + text.size() || scale < 1 || scale > 16) {
    throw UsageError("--scale \"" + text + "\": give a whole number from 1 to 16");
  }
  return scale;
}

}  // namespace

Options parse_command_line(const std::vector<std::string>& arguments) {
  Options options;
  ArgumentReader reader(arguments);
  while (!reader.done()) {
    const std::string option = reader.next_option();
    if (option == "--frontend") {
      options.frontend = reader.value(option);
      if (options.frontend != "sdl" && options.frontend != "term" &&
          options.frontend != "headless") {
        throw UsageError("--frontend \"" + options.frontend + "\": choose sdl, term or headless");
      }
    } else if (option == "--headless") {
      reader.no_value(option);
      options.frontend = "headless";
    } else if (option == "--keys") {
      options.keys_file = reader.value(option);
    } else if (option == "--record") {
      options.record_file = reader.value(option);
    } else if (option == "--screens") {
      options.screens_dir = reader.value(option);
    } else if (option == "--trace") {
      options.trace_file = reader.value(option);
    } else if (option == "--scale") {
      options.frontend_options.scale = parse_scale(reader.value(option));
    } else if (option == "--aspect") {
      const std::string aspect = reader.value(option);
      if (aspect != "square" && aspect != "4:3") {
        throw UsageError("--aspect \"" + aspect + "\": choose 4:3 or square");
      }
      options.frontend_options.square_pixels = aspect == "square";
    } else if (option == "--fullscreen") {
      reader.no_value(option);
      options.frontend_options.fullscreen = true;
    } else if (option == "--mute") {
      reader.no_value(option);
      options.frontend_options.mute = true;
    } else if (option == "--saves") {
      reader.no_value(option);
      options.list_saves = true;
    } else if (option == "--continue") {
      options.continue_game = reader.optional_value().value_or("");
    } else if (option == "--no-save") {
      reader.no_value(option);
      options.no_save = true;
    } else if (option == "--save") {
      reader.no_value(option);
      options.save = true;
    } else if (option == "--report") {
      std::string game = reader.value(option);
      options.report = Options::Report{std::move(game), reader.value(option)};
    } else if (option == "--host") {
      options.host = reader.value(option);
    } else if (option == "--join") {
      options.join = reader.value(option);
    } else if (option == "--code") {
      options.code = reader.value(option);
    } else if (option == "--players") {
      options.players = parse_players(reader.value(option));
    } else if (option == "--site") {
      options.site = reader.value(option);
    } else if (option == "--help" || option == "-h") {
      options.show_help = true;
    } else if (option == "--version") {
      options.show_version = true;
    } else {
      throw UsageError("unknown option \"" + option + "\" (see --help)");
    }
  }
  const bool plays =
      !options.show_help && !options.show_version && !options.list_saves && !options.report;
  check_playing_together(options, arguments);
  const bool together = options.host || options.join;
  if (plays && options.frontend == "headless" && !options.keys_file && !options.continue_game &&
      !together) {
    throw UsageError("the headless frontend needs --keys FILE or --continue");
  }
  if (options.save && options.no_save) throw UsageError("--save and --no-save say opposite things");
  return options;
}

std::string usage_text() {
  return std::string("Usage: ") + program_name +
         " [options]\n"
         "A stock-market game for one to four players and the computer.\n"
         "With no options it plays in a window when a display is available, otherwise\n"
         "in the terminal.\n"
         "\n"
         "  --frontend NAME  sdl (a window), term (the terminal) or headless\n"
         "  --headless       the same as --frontend headless; needs --keys\n"
         "  --keys FILE      take keys from a key script first; the headless frontend\n"
         "                   ends the program when the script runs out\n"
         "  --record FILE    write every key read, with its poll count, as a key script\n"
         "  --screens DIR    at every key wait write the displayed screen as\n"
         "                   DIR/NNNNN.png and its text as DIR/NNNNN.txt\n"
         "  --trace FILE     write the event trace (modes, pages, bells, waits, keys)\n"
         "  --saves          list the saved games, newest first\n"
         "  --continue [GAME]  continue a saved game where it was left: the newest, or\n"
         "                   GAME as --saves names it, or the last game of a key script\n"
         "  --no-save        do not save this run\n"
         "  --save           save this run in the headless runner too\n"
         "  --report GAME OUT.svg  draw the prices and every player's worth of a saved\n"
         "                   game, round by round, as a chart\n"
         "  --host [ADDR:]PORT  host a game that others join (this machine only unless\n"
         "                   ADDR is given); shows the address and the join code\n"
         "  --join HOST:PORT --code CODE  join a hosted game\n"
         "  --players N      headless host: serve until N players have joined and are done\n"
         "  --site DIR       the browser build a host serves to browsers (build-web/site)\n"
         "  --scale N        window: start at N times 640 x 350\n"
         "  --aspect MODE    window: 4:3 (the shape of the old monitors) or square pixels\n"
         "  --fullscreen     window: start in full screen (Alt+Enter toggles it)\n"
         "  --mute           no bell sound\n"
         "  --help           this text\n"
         "  --version        the program's version\n"
         "\n"
         "Ctrl-X leaves the game from any key wait (exit status 3). Every game in a\n"
         "window or the terminal is saved as it is played; --continue plays on.\n";
}

}  // namespace td
