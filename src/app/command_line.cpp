// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_line.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <initializer_list>
#include <variant>

#include "app/server_limits.hpp"
#include "net/join_code.hpp"
#include "net/net_address.hpp"
#include "net/net_protocol.hpp"
#include "platform/message_text.hpp"
#include "platform/watched_keys.hpp"

namespace td {
namespace {

// Turns the program's arguments into an Options, or throws a UsageError, and writes --help and the
// manual page's options from the same OptionTable. Each row there holds a synopsis, its text and a
// setter whose type says what values the option takes. parse_command_line gets a name from
// ArgumentReader, finds its row, has TakeValues fetch the values and call the setter, and checks
// combinations once all arguments are read. ArgumentReader's methods share a cursor and the value
// split off at an equals sign, so next_option must come before the method that reads that option's
// value.
class ArgumentReader {
 public:
  // Keeps a reference only, so the vector must outlive the reader.
  explicit ArgumentReader(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  bool done() const { return next_ >= arguments_.size(); }

  // The next option's name, with an "=value" split off for value().
  std::string next_option() {
    // The caller must have checked done(): there is no bounds check here. Only names with two
    // hyphens are split, and at the first equals sign, so --limit=tables=5 gives the name --limit
    // and the value tables=5.
    std::string argument = arguments_[next_++];
    // An inline value that the previous option left unread is dropped here, so it cannot be taken
    // for this one's.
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

  // Returns the inline value if there is one, else consumes the next argument, whatever it starts
  // with, so that --keys - can name standard input. An empty inline value, as in --keys=, is
  // refused.
  std::string value(const std::string& option) {
    if (inline_value_) {
      std::string value = *inline_value_;
      // Clearing it makes a second call go on to the next argument, which --report=GAME OUT relies
      // on.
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
    // An empty value after the equals sign is returned as it is; TakeValues makes the same empty
    // string of a missing one.
    if (inline_value_) {
      std::string value = *inline_value_;
      inline_value_.reset();
      return value;
    }
    // A lone hyphen counts as an option too, so a value that begins with one must be given with an
    // equals sign.
    if (done() || arguments_[next_].rfind('-', 0) == 0) return std::nullopt;
    return arguments_[next_++];
  }

  void no_value(const std::string& option) {
    // Looks at the inline value only; an argument that follows is read as the next option's name.
    if (inline_value_) throw UsageError(option + " takes no value");
  }

 private:
  const std::vector<std::string>& arguments_;
  std::size_t next_ = 0;
  std::optional<std::string> inline_value_;
};

// A whole number from least to most, as the option's value must be.
int bounded_number(std::string_view option, const std::string& text, int least, int most) {
  int number = 0;
  // from_chars takes no leading space or plus sign and reports a number too large for int as an
  // error. It stops at the first character that is not a digit, so the end is compared too: 12x
  // reads as 12 but is refused.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number < least || number > most) {
    throw UsageError(std::string(option) + " " + quoted_token(text) +
                     ": give a whole number from " + std::to_string(least) + " to " +
                     std::to_string(most));
  }
  return number;
}

// A server's limit as --limit gives it, NAME=N, N a whole number the
// limit takes.
std::pair<std::string, int> server_limit(std::string_view option, const std::string& value) {
  // For tables=5 the sign is at 6: tables is looked up and 5 becomes the number. Without a sign
  // the lookup is skipped and the value is refused like an unknown name.
  const std::size_t equals = value.find('=');
  const ServerLimitName* limit =
      equals == std::string::npos ? nullptr : server_limit_named(value.substr(0, equals));
  if (!limit) {
    std::string names;
    for (const ServerLimitName& each : server_limit_names()) {
      names += (names.empty() ? "" : ", ") + std::string(each.name);
    }
    throw UsageError(std::string(option) + " " + quoted_token(value) +
                     ": give NAME=N, NAME one of " + names);
  }
  const std::string name(limit->name);
  // The limit's name is joined to the option so that a refused number is reported under, for
  // instance, --limit tables.
  return {name, bounded_number(std::string(option) + " " + name, value.substr(equals + 1),
                               limit->least, limit->most)};
}

// The value when it is one of the choices, which the refusal lists in
// their order: "choose a, b or c".
const std::string& one_of(std::string_view option, const std::string& value,
                          std::initializer_list<std::string_view> choices) {
  // Hands back the caller's own string by reference, not a copy, so the result lives only as long
  // as the value passed in.
  if (std::find(choices.begin(), choices.end(), value) != choices.end()) return value;
  std::string listed;
  for (auto choice = choices.begin(); choice != choices.end(); ++choice) {
    if (choice != choices.begin()) listed += choice + 1 == choices.end() ? " or " : ", ";
    listed += *choice;
  }
  throw UsageError(std::string(option) + " " + quoted_token(value) + ": choose " + listed);
}

// The longest --seat-time, in minutes: as long as a player tries.
constexpr int longest_seat_minutes =
    static_cast<int>(std::chrono::minutes(net::longest_seat_time).count());
// The help text of --seat-time spells out 1440; this stops the build if the network limit changes
// and the text no longer agrees.
static_assert(longest_seat_minutes == 1440);

using option_takes::Nothing;
using option_takes::NothingLooked;
using option_takes::OptionalValue;
using option_takes::TwoValues;
using option_takes::Value;

// A value kept as it is given, in the field of the options it names.
template <std::optional<std::string> Options::*field>
constexpr Value kept_in() {
  // The field is a template argument, so the lambda captures nothing. A repeated option replaces
  // the value kept before.
  return Value{[](Options& o, std::string_view, const std::string& value) { o.*field = value; }};
}

// The options, in the order --help lists them.
constexpr OptionSpec OptionTable[] = {
    {"--frontend NAME", "sdl (a window), term (the terminal) or headless",
     Value{[](Options& o, std::string_view name, const std::string& value) {
       o.frontend = frontend_named(value);
       if (!o.frontend) {
         throw UsageError(std::string(name) + " " + quoted_token(value) + ": choose " +
                          frontend_choices());
       }
     }}},
    // Says the usual case in a few words: --continue, --host or --join give
    // the headless runner its keys as well as --keys does.
    {"--headless", "the same as --frontend headless; needs --keys",
     Nothing{[](Options& o) { o.frontend = Frontend::headless; }}},
    {"--keys FILE",
     "take keys from a key script first; the headless frontend ends the program when the "
     "script runs out. FILE - is standard input; a pipe's keys are played as they come",
     kept_in<&Options::keys_file>()},
    {"--record FILE", "write every key read, with its poll count, as a key script",
     kept_in<&Options::record_file>()},
    {"--screens DIR",
     "at every key wait write the displayed screen as DIR/NNNNN.png and its text as "
     "DIR/NNNNN.txt",
     kept_in<&Options::screens_dir>()},
    {"--trace FILE", "write the event trace (modes, pages, bells, waits, keys)",
     kept_in<&Options::trace_file>()},
    {"--saves", "list the saved games, newest first: name, when last played, rounds played, worth",
     Nothing{[](Options& o) { o.list_saves = true; }}},
    {"--continue [GAME]",
     "continue a saved game where it was left: the newest, or GAME as --saves names it, or the "
     "last game of a key-script file",
     OptionalValue{[](Options& o, std::string game) { o.continue_game = std::move(game); }}},
    {"--no-save", "do not save this run", Nothing{[](Options& o) { o.no_save = true; }}},
    {"--save", "save this run in the headless runner too (the window and the terminal always do)",
     Nothing{[](Options& o) { o.save = true; }}},
    {"--report GAME OUT",
     "draw the prices and every player's total worth of a saved game, round by round, with the "
     "headlines of the biggest moves, as the picture OUT: a PNG when OUT ends in .png, else an SVG",
     TwoValues{[](Options& o, std::string game, std::string picture_file) {
       o.report = Options::Report{std::move(game), std::move(picture_file)};
     }}},
    {"--watch [GAME]",
     "play a saved game back as it was played, each wait as long as it was (two seconds at most): "
     "the newest, or GAME as --saves names it, or the last game of a key-script file. Space pauses "
     "and resumes, Right plays the next key at once, + and - change the speed, T takes over and "
     "plays on from that very key as a new saved game (the watched one is kept as it was), Ctrl-X "
     "leaves. With --join ADDRESS --table CODE: watch the table's game as it is played, typing "
     "nothing",
     OptionalValue{[](Options& o, std::string game) { o.watch_game = std::move(game); }}},
    {"--speed N", "--watch: play the waits N times faster, N from 1 to 1000",
     Value{[](Options& o, std::string_view name, const std::string& value) {
       // The range comes from the watch_speed constants while the text above spells it out, so a
       // change to one needs the other.
       o.watch_speed = bounded_number(name, value, watch_speed::slowest, watch_speed::fastest);
     }}},
    {"--host [ADDR:]PORT",
     "host a game that others join from their machines (this machine only unless ADDR is "
     "given: a name or address of this machine, or 0.0.0.0 or :: for all of its addresses); "
     "shows where players join and the join code",
     kept_in<&Options::host>()},
    {"--join ADDRESS",
     "join the game of a host, with the join code it shows: HOST:PORT or ws://HOST:PORT, or "
     "wss://HOST[:PORT] under TLS (port 443 unless given), the host's certificate checked "
     "against the system's certificates",
     kept_in<&Options::join>()},
    {"--code CODE",
     "the join code that goes with --join; with --host, the code players join with (eight "
     "characters of the host's codes) instead of a new one, or the one a continued game was "
     "hosted with",
     kept_in<&Options::code>()},
    {"--serve [ADDR:]PORT",
     "run a table server: many games at once (tables) that players open and join with --join "
     "ADDRESS --table, playing none itself; ADDR as with --host. It answers GET /healthz and "
     "/metrics (Prometheus text), and /t/CODE/keys with a table's key script",
     kept_in<&Options::serve>()},
    {"--state DIR",
     "with --serve: keep every table's keys in DIR (the default is "
     "$XDG_STATE_HOME/tickertape-duel/server), so that the server started again plays every "
     "table on",
     kept_in<&Options::state_dir>()},
    {"--limit NAME=N",
     "with --serve, again for each limit: tables, tables-per-hour, connections-per-address, "
     "connections, waiting, waiting-per-address (connections before their hello), arrivals, "
     "arrivals-per-second (new connections of one address), typists, "
     "watchers (at one table), idle-days (a table nobody is at is closed "
     "after), keep-days (its history removed after that); each refusal names the limit it met",
     Value{[](Options& o, std::string_view name, const std::string& value) {
       // Appended, not replaced, so every --limit given is kept, in the order of the command line.
       o.server_limits.push_back(server_limit(name, value));
     }}},
    {"--table new|CODE",
     "with --join ADDRESS of a table server: open a new table (its code is shown as \"table "
     "CODE\" on standard error), or sit at the table of that code; with --watch, watch it "
     "without typing",
     kept_in<&Options::table>()},
    {"--players N", "headless host, or --table new: serve until N players have joined and are done",
     Value{[](Options& o, std::string_view name, const std::string& value) {
       o.players = bounded_number(name, value, 1, 16);
     }}},
    {"--seat-time MINUTES",
     "with --host: a player whose connection is lost keeps its seat this many minutes, from 1 to "
     "1440 (10 unless given); the host tells its players, who keep trying to come back as long",
     Value{[](Options& o, std::string_view name, const std::string& value) {
       o.seat_time = bounded_number(name, value, 1, longest_seat_minutes);
     }}},
    {"--site DIR",
     "the browser build a host serves to browsers (the one installed with the game, or the "
     "build tree's build-web/site)",
     kept_in<&Options::site>()},
    {"--tls-cert FILE",
     "host under TLS (HTTPS and WSS) with this certificate (PEM, followed by those it was issued "
     "by); goes with --tls-key",
     kept_in<&Options::tls_cert>()},
    {"--tls-key FILE", "the private key of --tls-cert's certificate (PEM, without a pass phrase)",
     kept_in<&Options::tls_key>()},
    {"--tls-ca FILE",
     "with --join wss://...: trust the host's certificate when it was issued by one of this "
     "file's (PEM), as a private or self-signed one is",
     kept_in<&Options::tls_ca>()},
    {"--public-url URL",
     "with --host behind a reverse proxy: the address players reach the host by, "
     "https://NAME[:PORT]; its name is taken as the host's own and it is the address shown; "
     "connections from this machine are taken as the proxy's, with no limit of one address, "
     "and a wrong code counts against the client the proxy names last in X-Forwarded-For",
     kept_in<&Options::public_url>()},
    {"--scale N",
     "window: open at N times 640 x 480 (640 x 350 with square pixels), N from 1 to 16, instead "
     "of the size and place it was left at; a scale too large for the screen is reduced to the "
     "largest that fits",
     Value{[](Options& o, std::string_view name, const std::string& value) {
       o.frontend_options.scale = bounded_number(name, value, 1, 16);
     }}},
    {"--aspect MODE", "window: 4:3 (the shape of the old monitors) or square pixels",
     Value{[](Options& o, std::string_view name, const std::string& value) {
       o.frontend_options.square_pixels = one_of(name, value, {"4:3", "square"}) == "square";
     }}},
    {"--fullscreen", "window: start in full screen (Alt+Enter toggles it)",
     Nothing{[](Options& o) { o.frontend_options.fullscreen = true; }}},
    {"--term-graphics MODE",
     "terminal: the pictures as sixel or kitty images, or as blocks; auto (the default) asks the "
     "terminal what it shows",
     Value{[](Options& o, std::string_view name, const std::string& value) {
       o.frontend_options.term_graphics = one_of(name, value, {"auto", "sixel", "kitty", "blocks"});
     }}},
    {"--term-symbols SET",
     "terminal: the characters of pictures drawn as characters: spaces, ascii, halves, "
     "quadrants, sextants or eighths (every block element); auto (the default) takes quadrants, "
     "sextants where the terminal draws them itself, spaces where the locale is not UTF-8",
     Value{[](Options& o, std::string_view name, const std::string& value) {
       o.frontend_options.term_symbols = one_of(
           name, value, {"auto", "spaces", "ascii", "halves", "quadrants", "sextants", "eighths"});
     }}},
    {"--mute", "start with the sound off (in the window Ctrl+Alt+M turns it on and off)",
     Nothing{[](Options& o) { o.frontend_options.mute = true; }}},
    {"-h, --help", "print this summary of the options and exit",
     NothingLooked{[](Options& o) { o.show_help = true; }}},
    {"--version", "print the program's version and exit",
     NothingLooked{[](Options& o) { o.show_version = true; }}},
};

// Whether the synopsis names the option: its names are its words up to the
// first that is not an option ("-h, --help", "--keys FILE").
bool synopsis_names(std::string_view synopsis, std::string_view name) {
  // Walks the leading words that begin with a hyphen. For "-h, --help" it compares -h, its comma
  // cut off, and then --help; for "--keys FILE" it stops at FILE. Whole words must match, so a
  // shortened name is not found.
  while (!synopsis.empty() && synopsis[0] == '-') {
    const std::size_t end = std::min(synopsis.find(' '), synopsis.size());
    std::string_view word = synopsis.substr(0, end);
    if (word.ends_with(',')) word.remove_suffix(1);
    if (word == name) return true;
    // Both minimums cover the last word, after which there is no space: end is then the size, and
    // removing one more than that would be undefined.
    synopsis.remove_prefix(std::min(end + 1, synopsis.size()));
  }
  return false;
}

// The first row that names it wins, so names must be unique across the table. The pointer stays
// valid, as the table has static storage; null means an unknown option.
const OptionSpec* find_option(std::string_view name) {
  for (const OptionSpec& option : OptionTable) {
    if (synopsis_names(option.synopsis, name)) return &option;
  }
  return nullptr;
}

// Reads what the option takes from the arguments and sets it.
struct TakeValues {
  ArgumentReader& reader;
  Options& options;
  const std::string& name;

  void operator()(const Nothing& takes) const {
    // The check comes first, so --mute=1 is refused before anything is set.
    reader.no_value(name);
    takes.set(options);
  }
  void operator()(const NothingLooked& takes) const { takes.set(options); }
  void operator()(const Value& takes) const { takes.set(options, name, reader.value(name)); }
  void operator()(const OptionalValue& takes) const {
    // A missing value arrives as an empty string, which check_watching reads as no GAME.
    takes.set(options, reader.optional_value().value_or(""));
  }
  void operator()(const TwoValues& takes) const {
    // Read in a statement of its own, since C++ does not fix the order in which a call's arguments
    // are evaluated and GAME must be read before OUT.
    std::string first = reader.value(name);
    takes.set(options, std::move(first), reader.value(name));
  }
};

// TLS and the public address: what goes with what.
void check_tls(const Options& options) {
  if (options.tls_cert.has_value() != options.tls_key.has_value()) {
    throw UsageError("--tls-cert and --tls-key go together: give both, or neither");
  }
  if (options.tls_cert && !options.host && !options.serve) {
    throw UsageError("--tls-cert and --tls-key go with --host [ADDR:]PORT or --serve [ADDR:]PORT");
  }
  if (options.public_url) {
    if (!options.host && !options.serve) {
      throw UsageError("--public-url goes with --host [ADDR:]PORT or --serve [ADDR:]PORT");
    }
    try {
      net::parse_public_url(*options.public_url);
    } catch (const net::AddressError& error) {
      throw UsageError(std::string("--public-url ") + error.what());
    }
  }
  // This parse stands outside a try, which works because check_playing_together has already parsed
  // the same address and turned its AddressError into a UsageError.
  if (options.tls_ca && !(options.join && net::parse_join_target(*options.join).secure)) {
    throw UsageError("--tls-ca goes with --join wss://HOST[:PORT]");
  }
}

// Playing together: what goes with --host and --join, and the addresses.
void check_playing_together(const Options& options, const std::vector<std::string>& arguments) {
  // Looks in the raw arguments for the name alone or followed by an equals sign; --players needs
  // this because the test is whether it was typed, not what number is set.
  const auto given = [&](const char* name) {
    for (const std::string& argument : arguments) {
      if (argument == name || argument.rfind(std::string(name) + "=", 0) == 0) return true;
    }
    return false;
  };
  // These two refusals leave at most one of --host, --join and --serve, which the choice of name
  // in the address error below relies on.
  if (options.host && options.join) throw UsageError("--host and --join: choose one");
  if (options.serve && (options.host || options.join)) {
    throw UsageError("--serve runs a table server; --host and --join play a game: choose one");
  }
  if (options.state_dir && !options.serve) throw UsageError("--state goes with --serve");
  if (!options.server_limits.empty() && !options.serve) {
    throw UsageError("--limit goes with --serve");
  }
  if (options.table && !options.join) throw UsageError("--table goes with --join ADDRESS");
  if (options.table && options.code) {
    throw UsageError("--table names the table; --code goes with a host's game: choose one");
  }
  // Only the exact word new is special; anything else must pass as a join code.
  if (options.table && *options.table != "new" && !net::chosen_join_code(*options.table)) {
    throw UsageError("--table " + quoted_token(*options.table) + ": new, or a table's code of " +
                     std::to_string(net::join_code_length) + " characters, as in K7WQ-3MZD");
  }
  // With the refusal of --table and --code together above, --join ends up with exactly one of the
  // two.
  if (options.join && !options.code && !options.table) {
    throw UsageError("--join needs --code CODE: the join code that the host shows");
  }
  if (options.code && !options.join && !options.host) {
    throw UsageError("--code goes with --join HOST:PORT or --host [ADDR:]PORT");
  }
  if (options.code && options.host && !net::chosen_join_code(*options.code)) {
    throw UsageError("--code " + quoted_token(*options.code) + ": a host's code is " +
                     std::to_string(net::join_code_length) + " characters of " +
                     std::string(net::join_code_alphabet) + ", as in K7WQ-3MZD");
  }
  if (options.join && options.continue_game) {
    throw UsageError(
        "--join plays the host's game; --continue plays a saved game alone: choose one");
  }
  // Sitting at an existing table does not count: --players needs a host or a table opened by this
  // run.
  const bool opens_table = options.table && *options.table == "new";
  if (!options.host && !opens_table && given("--players")) {
    throw UsageError("--players goes with --host or --table new");
  }
  if (!options.host && !options.serve && options.site) {
    throw UsageError("--site goes with --host or --serve");
  }
  if (!options.host && !options.serve && options.seat_time) {
    throw UsageError("--seat-time goes with --host or --serve");
  }
  // Parsed for their errors alone, so a malformed address ends in a UsageError that names its
  // option.
  try {
    if (options.serve) net::parse_host_address(*options.serve);
    if (options.host) net::parse_host_address(*options.host);
    if (options.join) net::parse_join_target(*options.join);
  } catch (const net::AddressError& error) {
    throw UsageError(std::string(options.serve  ? "--serve "
                                 : options.host ? "--host "
                                                : "--join ") +
                     error.what());
  }
  check_tls(options);
}

// Watching a game back: alone, on this machine, a game of its own choosing.
void check_watching(const Options& options, const std::vector<std::string>& arguments) {
  // Asked of the arguments and not of watch_speed, so that --speed is refused without --watch
  // whatever number it gives.
  const bool speed_given = std::any_of(arguments.begin(), arguments.end(), [](const auto& a) {
    return a == "--speed" || a.rfind("--speed=", 0) == 0;
  });
  if (speed_given && !options.watch_game) throw UsageError("--speed goes with --watch");
  if (!options.watch_game) return;
  // Must come before the refusal of --join below: a watched table always has --join, as
  // check_playing_together requires it, so this branch returns early.
  if (options.table) {
    // Watching a table: the game is the table's.
    if (*options.table == "new") throw UsageError("--watch goes with --table CODE, not new");
    // An empty string is how --watch without a GAME arrives.
    if (!options.watch_game->empty()) {
      throw UsageError("--watch with --table watches the table: it takes no GAME");
    }
    if (speed_given) throw UsageError("--speed goes with --watch of a saved game");
    return;
  }
  if (options.continue_game) {
    throw UsageError("--watch plays a saved game back; --continue plays it on: choose one");
  }
  if (options.host || options.join) {
    throw UsageError(
        "--watch plays a saved game back on this machine alone: it goes with "
        "neither --host nor --join");
  }
}

}  // namespace

Options parse_command_line(const std::vector<std::string>& arguments) {
  Options options;
  ArgumentReader reader(arguments);
  while (!reader.done()) {
    const std::string name = reader.next_option();
    const OptionSpec* option = find_option(name);
    if (option == nullptr)
      throw UsageError("unknown option " + quoted_token(name) + " (see --help)");
    // The type held in the row picks the TakeValues overload, which moves the reader past whatever
    // the option consumes.
    std::visit(TakeValues{reader, options, name}, option->takes);
  }
  // Runs before check_watching, which relies on --table having been refused without --join.
  check_playing_together(options, arguments);
  check_watching(options, arguments);
  const bool together = options.host || options.join || options.serve;
  // Runs that only print or draw something need no keys, so the headless rule does not apply to
  // them.
  const bool plays =
      !options.show_help && !options.show_version && !options.list_saves && !options.report;
  if (plays && options.frontend == Frontend::headless && !options.keys_file &&
      !options.continue_game && !options.watch_game && !together) {
    throw UsageError("the headless frontend needs --keys FILE, --continue or --watch");
  }
  if (options.save && options.no_save) throw UsageError("--save and --no-save say opposite things");
  return options;
}

namespace {

// The indent is included: with the text column at 19, a line has room for 60 characters of option
// text.
constexpr std::size_t help_width = 79;
// Where the text of an option starts in --help; a longer synopsis has its
// text start on the next line.
constexpr std::size_t help_text_column = 19;

// Words of text that start at column indent, wrapped to lines of at most
// width characters, each line after the first indented as far.
std::string wrapped(std::string_view text, std::size_t indent, std::size_t width) {
  std::string out;
  // Starts at indent because the caller has already filled the first line up to there; the text
  // returned begins without spaces.
  std::size_t column = indent;
  bool line_start = true;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find(' '), text.size());
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    // The 1 is the space before the word. At column 70 with width 79 a word of 8 just fits, 70 + 1
    // + 8 = 79, and one of 9 moves to the next line. A word at the start of a line is not moved,
    // so one longer than the line is written whole and runs over.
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
    // A hyphen counts at the start, after a space or after another hyphen: --tls-key gets its
    // first two escaped and keeps the inner one plain, as an ordinary word such as self-signed
    // does.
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
  // Ends the current word and writes it in its font: bold if it starts with a hyphen, else italic,
  // with roman after it. Does nothing on an empty word, so separators in a row, like the space and
  // bracket in --continue [GAME], leave no empty font changes.
  const auto flush = [&] {
    if (word.empty()) return;
    const bool name = word[0] == '-';
    out += (name ? "\\fB" : "\\fI") + roff_escaped(word) + "\\fR";
    word.clear();
  };
  for (const char c : synopsis) {
    // A colon separates only after a word has begun: [ADDR:]PORT gives ADDR and PORT in italics
    // with the colon and brackets roman. Other signs stay in the word, so NAME=N and new|CODE are
    // each one italic piece.
    if (c == '[' || c == ']' || c == ',' || c == ' ' || (c == ':' && !word.empty())) {
      flush();
      out += c;
    } else {
      word += c;
    }
  }
  // The last word has no separator after it to write it out.
  flush();
  return out;
}

}  // namespace

std::span<const OptionSpec> option_table() { return OptionTable; }

std::string usage_text() {
  std::string text = std::string("Usage: ") + program_name +
                     " [options]\n"
                     "A stock-market game for one to four players and the computer.\n"
                     "With no options it plays in a window when a display is available, "
                     "otherwise\n"
                     "in the terminal.\n"
                     "\n";
  for (const OptionSpec& option : OptionTable) {
    std::string line = "  " + std::string(option.synopsis);
    // The 2 keeps at least two spaces before the text. --frontend NAME takes 17 columns with its
    // indent, and 17 + 2 = 19 still fits; --continue [GAME] takes 19, so its text goes to the next
    // line.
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
      "or the terminal is saved as it is played, and --continue plays it on; --watch\n"
      "plays it back, and T takes it over from there.\n";
  return text;
}

std::string manual_page_options() {
  std::string roff;
  for (const OptionSpec& option : OptionTable) {
    // One .TP entry for each row: roff takes the line after the request as the tag and what
    // follows as its indented text, so a synopsis must stay on one line.
    roff += ".TP\n" + roff_synopsis(option.synopsis) + '\n' + roff_escaped(option.text) + '\n';
  }
  return roff;
}

}  // namespace td
