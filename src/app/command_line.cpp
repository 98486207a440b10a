#include "app/command_line.hpp"

#include <charconv>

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
    } else if (option == "--term-graphics") {
      const std::string graphics = reader.value(option);
      if (graphics != "auto" && graphics != "sixel" && graphics != "kitty" &&
          graphics != "blocks") {
        throw UsageError("--term-graphics \"" + graphics +
                         "\": choose auto, sixel, kitty or blocks");
      }
      options.frontend_options.term_graphics = graphics;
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
  if (plays && options.frontend == "headless" && !options.keys_file && !options.continue_game) {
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
         "  --scale N        window: start at N times 640 x 350\n"
         "  --aspect MODE    window: 4:3 (the shape of the old monitors) or square pixels\n"
         "  --fullscreen     window: start in full screen (Alt+Enter toggles it)\n"
         "  --term-graphics MODE  terminal: the pictures as sixel or kitty images, or\n"
         "                   as blocks; auto (the default) asks the terminal what it shows\n"
         "  --mute           no bell sound\n"
         "  --help           this text\n"
         "  --version        the program's version\n"
         "\n"
         "Ctrl-X leaves the game from any key wait (exit status 3). Every game in a\n"
         "window or the terminal is saved as it is played; --continue plays on.\n";
}

}  // namespace td
