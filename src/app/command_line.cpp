#include "app/command_line.hpp"

#include <algorithm>
#include <charconv>

#include "net/net_address.hpp"
#include "net/net_protocol.hpp"
#include "platform/message_text.hpp"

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

int parse_scale(const std::string& text) {
  int scale = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), scale);
  if (error != std::errc() || end != text.data() + text.size() || scale < 1 || scale > 16) {
    throw UsageError("--scale " + quoted_token(text) + ": give a whole number from 1 to 16");
  }
  return scale;
}

int parse_players(const std::string& text) {
  int players = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), players);
  if (error != std::errc() || end != text.data() + text.size() || players < 1 || players > 16) {
    throw UsageError("--players " + quoted_token(text) + ": give a whole number from 1 to 16");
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
        throw UsageError("--frontend " + quoted_token(options.frontend) +
                         ": choose sdl, term or headless");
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
        throw UsageError("--aspect " + quoted_token(aspect) + ": choose 4:3 or square");
      }
      options.frontend_options.square_pixels = aspect == "square";
    } else if (option == "--fullscreen") {
      reader.no_value(option);
      options.frontend_options.fullscreen = true;
    } else if (option == "--term-graphics") {
      const std::string graphics = reader.value(option);
      if (graphics != "auto" && graphics != "sixel" && graphics != "kitty" &&
          graphics != "blocks") {
        throw UsageError("--term-graphics \"" + graphics +
                         "\": choose auto, sixel, kitty or blocks");
      }
      options.frontend_options.term_graphics = graphics;
    } else if (option == "--term-symbols") {
      const std::string symbols = reader.value(option);
      constexpr std::string_view sets[] = {"auto",      "spaces",   "ascii",  "halves",
                                           "quadrants", "sextants", "eighths"};
      if (std::find(std::begin(sets), std::end(sets), symbols) == std::end(sets)) {
        throw UsageError("--term-symbols " + quoted_token(symbols) +
                         ": choose auto, spaces, ascii, halves, quadrants, sextants or eighths");
      }
      options.frontend_options.term_symbols = symbols;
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
      throw UsageError("unknown option " + quoted_token(option) + " (see --help)");
    }
  }
  check_playing_together(options, arguments);
  const bool together = options.host || options.join;
  const bool plays =
      !options.show_help && !options.show_version && !options.list_saves && !options.report;
  if (plays && options.frontend == "headless" && !options.keys_file && !options.continue_game &&
      !together) {
    throw UsageError("the headless frontend needs --keys FILE or --continue");
  }
  if (options.save && options.no_save) throw UsageError("--save and --no-save say opposite things");
  return options;
}

namespace {

// The options, in the order --help lists them.
constexpr OptionHelp OptionTable[] = {
    {"--frontend NAME", "sdl (a window), term (the terminal) or headless"},
    {"--headless", "the same as --frontend headless; needs --keys"},
    {"--keys FILE",
     "take keys from a key script first; the headless frontend ends the program when the "
     "script runs out"},
    {"--record FILE", "write every key read, with its poll count, as a key script"},
    {"--screens DIR",
     "at every key wait write the displayed screen as DIR/NNNNN.png and its text as "
     "DIR/NNNNN.txt"},
    {"--trace FILE", "write the event trace (modes, pages, bells, waits, keys)"},
    {"--saves", "list the saved games, newest first: name, when last played, round, worth"},
    {"--continue [GAME]",
     "continue a saved game where it was left: the newest, or GAME as --saves names it, or the "
     "last game of a key-script file"},
    {"--no-save", "do not save this run"},
    {"--save", "save this run in the headless runner too (the window and the terminal always do)"},
    {"--report GAME OUT.svg",
     "draw the prices and every player's total worth of a saved game, round by round, with the "
     "headlines, as the picture OUT.svg"},
    {"--host [ADDR:]PORT",
     "host a game that others join from their machines (this machine only unless ADDR is "
     "given); shows the address and the join code"},
    {"--join HOST:PORT", "join the game of a host, with the join code it shows"},
    {"--code CODE", "the join code that goes with --join"},
    {"--players N", "headless host: serve until N players have joined and are done"},
    {"--site DIR", "the browser build a host serves to browsers (build-web/site)"},
    {"--scale N",
     "window: open at N times 640 x 480 (640 x 350 with square pixels), N from 1 to 16; a scale "
     "too large for the screen is reduced to the largest that fits"},
    {"--aspect MODE", "window: 4:3 (the shape of the old monitors) or square pixels"},
    {"--fullscreen", "window: start in full screen (Alt+Enter toggles it)"},
    {"--term-graphics MODE",
     "terminal: the pictures as sixel or kitty images, or as blocks; auto (the default) asks the "
     "terminal what it shows"},
    {"--term-symbols SET",
     "terminal: the characters of pictures drawn as characters: spaces, ascii, halves, "
     "quadrants, sextants or eighths (every block element); auto (the default) takes "
     "quadrants, sextants where the terminal draws them itself, spaces where the locale is not "
     "UTF-8"},
    {"--mute", "start with the sound off (in the window Ctrl+Alt+M turns it on and off)"},
    {"-h, --help", "print this summary of the options and exit"},
    {"--version", "print the program's version and exit"},
};

constexpr std::size_t help_width = 79;
// Where the text of an option starts in --help; a longer synopsis has its
// text start on the next line.
constexpr std::size_t help_text_column = 19;

// Words of text that start at column indent, wrapped to lines of at most
// width characters, each line after the first indented as far.
std::string wrapped(std::string_view text, std::size_t indent, std::size_t width) {
  std::string out;
  std::size_t column = indent;
  bool line_start = true;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find(' '), text.size());
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (!line_start && column + 1 + word.size() > width) {
      out += '\n' + std::string(indent, ' ');
      column = indent;
      line_start = true;
    }
    if (!line_start) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    line_start = false;
  }
  return out;
}

// Text for roff: hyphens that are minus signs (options) escaped, and
// backslashes doubled.
std::string roff_escaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool starts_option = c == '-' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '-');
    if (c == '\\') {
      out += "\\e";
    } else if (starts_option) {
      out += "\\-";
    } else {
      out += c;
    }
  }
  // A line that would start with a period or an apostrophe is a request.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

// A synopsis in the manual page's fonts: option names bold, the values
// they take italic, brackets and separators roman.
std::string roff_synopsis(std::string_view synopsis) {
  std::string out;
  std::string word;
  const auto flush = [&] {
    if (word.empty()) return;
    const bool name = word[0] == '-';
    out += (name ? "\\fB" : "\\fI") + roff_escaped(word) + "\\fR";
    word.clear();
  };
  for (const char c : synopsis) {
    if (c == '[' || c == ']' || c == ',' || c == ' ' || (c == ':' && !word.empty())) {
      flush();
      out += c;
    } else {
      word += c;
    }
  }
  flush();
  return out;
}

}  // namespace

std::span<const OptionHelp> option_help() { return OptionTable; }

std::string usage_text() {
  std::string text = std::string("Usage: ") + program_name +
                     " [options]\n"
                     "A stock-market game for one to four players and the computer.\n"
                     "With no options it plays in a window when a display is available, "
                     "otherwise\n"
                     "in the terminal.\n"
                     "\n";
  for (const OptionHelp& option : OptionTable) {
    std::string line = "  " + std::string(option.synopsis);
    if (line.size() + 2 > help_text_column) {
      line += '\n' + std::string(help_text_column, ' ');
    } else {
      line.resize(help_text_column, ' ');
    }
    text += line + wrapped(option.text, help_text_column, help_width) + '\n';
  }
  text +=
      "\n"
      "Ctrl-X leaves the game from any key wait (exit status 3). Every game in a window\n"
      "or the terminal is saved as it is played, and --continue plays it on.\n";
  return text;
}

std::string manual_page_options() {
  std::string roff;
  for (const OptionHelp& option : OptionTable) {
    roff += ".TP\n" + roff_synopsis(option.synopsis) + '\n' + roff_escaped(option.text) + '\n';
  }
  return roff;
}

}  // namespace td
