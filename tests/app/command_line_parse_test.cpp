// SPDX-License-Identifier: GPL-3.0-or-later
// The command line as parse_command_line reads it: what every option sets,
// how values are given (a separate argument, "=VALUE", left out), and the
// exact line of every refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/command_line.hpp"

namespace td {
namespace {

// Checks parse_command_line on its own, without starting a game. One table pairs argument lists
// with a predicate over the resulting Options, and a second pairs them with the exact text of the
// UsageError they must cause; a parameterized test walks each table row by row. The two
// OptionTable tests then hold option_table() against the parser: small helpers cut a synopsis into
// its names and its value words, the words are compared with the alternative held in takes, and
// every name goes back through the parser. The tests share only constants, so they can run in any
// order.
struct Parsed {
  // Becomes part of the test's name through the lambda that closes the table, so it must be unique
  // among the rows and hold only letters, digits and underscores, or GoogleTest rejects the suite.
  const char* name;
  // What follows the program name on a command line, one string per argument; the empty list of
  // the first row is a start without options.
  std::vector<std::string> arguments;
  // A plain function pointer, to which a lambda converts only while it captures nothing, so each
  // row spells out its expected values in its own body. It yields a single bool: a failure names
  // the row but not which part of the condition was false.
  bool (*holds)(const Options& options);
};

// Adds nothing to its base. It fixes the row type that GetParam() returns, and its name ties the
// TEST_P below to the table that instantiates it.
class OptionsParsed : public ::testing::TestWithParam<Parsed> {};

TEST_P(OptionsParsed, SetWhatTheyName) {
  // Nothing here catches a UsageError, so a refused row fails through GoogleTest's own handling of
  // exceptions. A row must therefore be a complete, acceptable command line and not just the
  // option it is about: the seat_time rows carry --host 4000 because --seat-time alone is refused.
  const Options options = parse_command_line(GetParam().arguments);
  EXPECT_TRUE(GetParam().holds(options));
}

// Two distinctions run through these rows. A repeated option with a single value keeps the last
// one, so "--aspect square --aspect 4:3" ends with square_pixels false. And an option left out
// differs from one given without a value: --continue alone stores an empty string, while without
// it the optional holds nothing, which is why the rows compare with "" instead of only testing
// that something is there.
INSTANTIATE_TEST_SUITE_P(
    Options, OptionsParsed,
    ::testing::Values(
        Parsed{"none", {}, [](const Options& o) { return !o.frontend && o.players == 1; }},
        Parsed{"frontend",
               {"--frontend", "term"},
               [](const Options& o) { return o.frontend == Frontend::term; }},
        Parsed{"frontend_inline",
               {"--frontend=sdl"},
               [](const Options& o) { return o.frontend == Frontend::sdl; }},
        Parsed{"later_wins",
               {"--frontend", "term", "--frontend", "sdl"},
               [](const Options& o) { return o.frontend == Frontend::sdl; }},
        Parsed{"headless_with_keys",
               {"--headless", "--keys", "k.txt"},
               [](const Options& o) {
                 // An optional that holds nothing equals no value, so each comparison also proves
                 // that the option was set, and no separate check for presence is needed.
                 return o.frontend == Frontend::headless && o.keys_file == "k.txt";
               }},
        Parsed{"keys_inline",
               {"--keys=k.txt"},
               [](const Options& o) { return o.keys_file == "k.txt"; }},
        Parsed{"value_starting_with_a_dash",
               {"--keys", "--trace"},
               [](const Options& o) { return o.keys_file == "--trace" && !o.trace_file; }},
        Parsed{"empty_value_as_its_own_argument",
               {"--record", ""},
               [](const Options& o) { return o.record_file == ""; }},
        Parsed{"outputs",
               {"--record", "r", "--screens", "s", "--trace", "t"},
               [](const Options& o) {
                 // The three values differ, so a value stored in a neighbouring option's field
                 // would show up here.
                 return o.record_file == "r" && o.screens_dir == "s" && o.trace_file == "t";
               }},
        Parsed{"scale_least",
               {"--scale", "1"},
               [](const Options& o) { return o.frontend_options.scale == 1; }},
        Parsed{"scale_most",
               {"--scale=16"},
               [](const Options& o) { return o.frontend_options.scale == 16; }},
        Parsed{"aspect_square",
               {"--aspect", "square"},
               [](const Options& o) { return o.frontend_options.square_pixels; }},
        Parsed{"aspect_four_three",
               {"--aspect", "square", "--aspect", "4:3"},
               [](const Options& o) { return !o.frontend_options.square_pixels; }},
        Parsed{"window_flags",
               {"--fullscreen", "--mute"},
               [](const Options& o) {
                 // Holds only if --fullscreen leaves the next argument alone: a flag takes no
                 // value, so --mute has to be read as an option of its own.
                 return o.frontend_options.fullscreen && o.frontend_options.mute;
               }},
        Parsed{"term_graphics",
               {"--term-graphics", "kitty"},
               [](const Options& o) { return o.frontend_options.term_graphics == "kitty"; }},
        Parsed{"term_symbols",
               {"--term-symbols", "halves"},
               [](const Options& o) { return o.frontend_options.term_symbols == "halves"; }},
        Parsed{"saves", {"--saves"}, [](const Options& o) { return o.list_saves; }},
        Parsed{"headless_listing_saves",
               {"--headless", "--saves"},
               [](const Options& o) { return o.list_saves; }},
        Parsed{"continue_newest",
               {"--continue"},
               [](const Options& o) { return o.continue_game == ""; }},
        Parsed{"continue_named",
               {"--continue", "20261220-085117-42-1"},
               [](const Options& o) { return o.continue_game == "20261220-085117-42-1"; }},
        Parsed{"continue_before_an_option",
               {"--continue", "--mute"},
               [](const Options& o) { return o.continue_game == "" && o.frontend_options.mute; }},
        Parsed{"continue_inline_empty",
               {"--continue="},
               [](const Options& o) { return o.continue_game == ""; }},
        Parsed{"continue_inline",
               {"--continue=-x"},
               [](const Options& o) { return o.continue_game == "-x"; }},
        Parsed{
            "headless_continuing",
            {"--headless", "--continue"},
            [](const Options& o) { return o.frontend == Frontend::headless && o.continue_game; }},
        Parsed{"watch_newest",
               {"--watch"},
               [](const Options& o) { return o.watch_game == "" && o.watch_speed == 1; }},
        Parsed{"watch_named_at_a_speed",
               {"--watch", "20261220-085117-42-1", "--speed", "20"},
               [](const Options& o) {
                 // The optional value of --watch may follow as a separate argument, here the
                 // game's name. The --continue rows show the limit of that: a following "--mute"
                 // is left to be read as an option, and a value that starts with a dash has to be
                 // given inline, as in "--continue=-x".
                 return o.watch_game == "20261220-085117-42-1" && o.watch_speed == 20;
               }},
        Parsed{"watch_fastest",
               {"--speed=1000", "--watch"},
               [](const Options& o) { return o.watch_game == "" && o.watch_speed == 1000; }},
        Parsed{
            "headless_watching",
            {"--headless", "--watch", "game.keys"},
            [](const Options&
                   o) { return o.frontend == Frontend::headless && o.watch_game == "game.keys"; }},
        Parsed{"no_save", {"--no-save"}, [](const Options& o) { return o.no_save && !o.save; }},
        Parsed{"save", {"--save"}, [](const Options& o) { return o.save && !o.no_save; }},
        Parsed{
            "report",
            {"--report", "g-1", "out.svg"},
            [](const Options&
                   o) { return o.report->game == "g-1" && o.report->picture_file == "out.svg"; }},
        Parsed{"report_inline",
               {"--report=g-2", "o.svg"},
               [](const Options&
                      o) { return o.report->game == "g-2" && o.report->picture_file == "o.svg"; }},
        Parsed{"host",
               {"--host", "4000", "--players", "3", "--site", "site"},
               [](const Options& o) {
                 // The host stays the text that was typed, "4000", while the number of players is
                 // converted to an int.
                 return o.host == "4000" && o.players == 3 && o.site == "site";
               }},
        Parsed{"headless_host",
               {"--headless", "--host", "127.0.0.1:4000"},
               [](const Options& o) { return o.host == "127.0.0.1:4000" && !o.seat_time; }},
        Parsed{"seat_time",
               {"--host", "4000", "--seat-time", "3"},
               [](const Options& o) { return o.seat_time == 3; }},
        Parsed{"seat_time_inline_longest",
               {"--host", "4000", "--seat-time=1440"},
               [](const Options& o) { return o.seat_time == 1440; }},
        Parsed{"serve",
               {"--serve", "127.0.0.1:7801", "--state", "st", "--limit", "tables=3", "--limit",
                "idle-days=2", "--limit=tables=4"},
               [](const Options& o) {
                 // Unlike the options where the last one wins, every --limit is appended, in the
                 // order given and with repeated names kept: tables=3, idle-days=2 and tables=4
                 // give three pairs, not two. In "--limit=tables=4" the first equals sign ends the
                 // option's name and the second one splits the limit's name from its number.
                 return o.serve == "127.0.0.1:7801" && o.state_dir == "st" &&
                        o.server_limits == std::vector<std::pair<std::string, int>>{
                                               {"tables", 3}, {"idle-days", 2}, {"tables", 4}};
               }},
        Parsed{"serve_seat_time",
               {"--serve", "7801", "--seat-time", "30"},
               [](const Options& o) { return o.serve == "7801" && o.seat_time == 30; }},
        Parsed{"open_a_table",
               {"--headless", "--join", "h:4000", "--table", "new", "--players", "3"},
               [](const Options& o) { return o.table == "new" && o.players == 3 && !o.code; }},
        Parsed{"watch_a_table",
               {"--join", "h:4000", "--table", "k7wq-3mzd", "--watch"},
               [](const Options& o) { return o.table == "k7wq-3mzd" && o.watch_game; }},
        Parsed{"join",
               {"--join", "localhost:4000", "--code", "abc"},
               [](const Options& o) { return o.join == "localhost:4000" && o.code == "abc"; }},
        Parsed{"help_short", {"-h"}, [](const Options& o) { return o.show_help; }},
        Parsed{"help", {"--help"}, [](const Options& o) { return o.show_help; }},
        Parsed{"help_ignores_a_value", {"--help=x"}, [](const Options& o) { return o.show_help; }},
        Parsed{"version", {"--version"}, [](const Options& o) { return o.show_version; }},
        Parsed{"headless_with_help",
               {"--headless", "--help"},
               [](const Options& o) { return o.show_help; }}),
    [](const auto& test) { return std::string(test.param.name); });

// Has the expected text where Parsed has a predicate, because every refusal arrives as the same
// exception type and only its line tells the reasons apart.
struct Refused {
  const char* name;
  std::vector<std::string> arguments;
  std::string line;  // what() of the UsageError, whole
};

// A separate fixture, since a TestWithParam class has one row type and these rows are not Parsed.
class OptionsRefused : public ::testing::TestWithParam<Refused> {};

TEST_P(OptionsRefused, WithTheirLine) {
  try {
    // The returned Options are dropped, because only the throw counts. An exception that is not a
    // UsageError passes the handler by and fails the row in GoogleTest.
    parse_command_line(GetParam().arguments);
    // Reached only when nothing was thrown; without it an accepted command line would pass
    // unnoticed.
    ADD_FAILURE() << "accepted";
  } catch (const UsageError& error) {
    // The std::string on the right makes this a comparison of characters, not of pointers. The
    // whole line has to match, so rewording a message in the parser means changing every row that
    // quotes it.
    EXPECT_EQ(error.what(), GetParam().line);
  }
}

// Longer than an error line quotes in full; the rows for --term-graphics and --aspect use it to
// check that the line stays short.
const std::string long_value(100, 'x');
// Of the 100 characters the first 60 are shown, then three dots inside the quotes, which makes 65
// characters with both quotation marks.
const std::string long_value_shown = '"' + std::string(60, 'x') + "...\"";

// A row normally supplies whatever else its options need, so that just the rule in question is
// broken: join_and_continue brings --code because --join without it has a refusal of its own.
// Where a row breaks two rules, it also pins which is reported: in host_and_join the code "c" is
// no valid host's code, yet the line is about --host with --join. Numbers must fill the whole
// value, so "2x" and " 2" are refused, and the upper bound of a --limit depends on its name: 16
// for typists, 1000000 for tables.
INSTANTIATE_TEST_SUITE_P(
    Options, OptionsRefused,
    ::testing::Values(
        Refused{"unknown", {"--colour"}, "unknown option \"--colour\" (see --help)"},
        Refused{"unknown_with_value", {"--colour=red"}, "unknown option \"--colour\" (see --help)"},
        Refused{"not_an_option", {"game"}, "unknown option \"game\" (see --help)"},
        Refused{"short_with_value", {"-h=x"}, "unknown option \"-h=x\" (see --help)"},
        Refused{"missing_value", {"--keys"}, "--keys needs a value"},
        Refused{"empty_inline_value", {"--trace="}, "--trace needs a value"},
        Refused{"missing_second_value", {"--report", "g-1"}, "--report needs a value"},
        Refused{"empty_inline_first_value", {"--report=", "o.svg"}, "--report needs a value"},
        Refused{"flag_with_value", {"--headless=yes"}, "--headless takes no value"},
        Refused{"other_flag_with_value", {"--mute=1"}, "--mute takes no value"},
        Refused{"bad_frontend",
                {"--frontend", "vga"},
                "--frontend \"vga\": choose sdl, term or headless"},
        Refused{
            "scale_too_small", {"--scale", "0"}, "--scale \"0\": give a whole number from 1 to 16"},
        Refused{"scale_too_large",
                {"--scale", "17"},
                "--scale \"17\": give a whole number from 1 to 16"},
        Refused{"scale_negative",
                {"--scale", "-1"},
                "--scale \"-1\": give a whole number from 1 to 16"},
        Refused{"scale_with_more",
                {"--scale", "2x"},
                "--scale \"2x\": give a whole number from 1 to 16"},
        Refused{
            "scale_spaced", {"--scale", " 2"}, "--scale \" 2\": give a whole number from 1 to 16"},
        Refused{"scale_empty", {"--scale", ""}, "--scale \"\": give a whole number from 1 to 16"},
        Refused{"scale_beyond_int",
                {"--scale", "99999999999"},
                "--scale \"99999999999\": give a whole number from 1 to 16"},
        Refused{"players_too_many",
                {"--host", "4000", "--players", "17"},
                "--players \"17\": give a whole number from 1 to 16"},
        Refused{"players_none",
                {"--players", "0"},
                "--players \"0\": give a whole number from 1 to 16"},
        Refused{"bad_aspect", {"--aspect", "wide"}, "--aspect \"wide\": choose 4:3 or square"},
        Refused{"bad_term_graphics",
                {"--term-graphics", "ascii"},
                "--term-graphics \"ascii\": choose auto, sixel, kitty or blocks"},
        Refused{"bad_term_symbols",
                {"--term-symbols", "braille"},
                "--term-symbols \"braille\": choose auto, spaces, ascii, halves, quadrants, "
                "sextants or eighths"},
        Refused{"long_term_graphics",
                {"--term-graphics", long_value},
                "--term-graphics " + long_value_shown + ": choose auto, sixel, kitty or blocks"},
        Refused{"long_aspect",
                {"--aspect", long_value},
                "--aspect " + long_value_shown + ": choose 4:3 or square"},
        Refused{"headless_without_keys",
                {"--headless"},
                "the headless frontend needs --keys FILE, --continue or --watch"},
        Refused{"headless_frontend_without_keys",
                {"--frontend", "headless", "--trace", "t"},
                "the headless frontend needs --keys FILE, --continue or --watch"},
        Refused{"save_and_no_save",
                {"--save", "--no-save"},
                "--save and --no-save say opposite things"},
        Refused{"host_and_join",
                {"--host", "4000", "--join", "h:4000", "--code", "c"},
                "--host and --join: choose one"},
        Refused{"join_without_code",
                {"--join", "h:4000"},
                "--join needs --code CODE: the join code that the host shows"},
        Refused{"code_without_join_or_host",
                {"--code", "c"},
                "--code goes with --join HOST:PORT or --host [ADDR:]PORT"},
        Refused{"host_code_too_short",
                {"--host", "4000", "--code", "K7WQ-3MZ"},
                "--code \"K7WQ-3MZ\": a host's code is 8 characters of "
                "23456789ABCDEFGHJKMNPQRSTUVWXYZ, as in K7WQ-3MZD"},
        Refused{"host_code_look_alike",
                {"--host", "4000", "--code", "K7WQ-3MZO"},
                "--code \"K7WQ-3MZO\": a host's code is 8 characters of "
                "23456789ABCDEFGHJKMNPQRSTUVWXYZ, as in K7WQ-3MZD"},
        Refused{"join_and_continue",
                {"--join", "h:4000", "--code", "c", "--continue"},
                "--join plays the host's game; --continue plays a saved game alone: choose one"},
        Refused{"speed_without_watch", {"--speed", "2"}, "--speed goes with --watch"},
        Refused{"speed_none",
                {"--watch", "--speed", "0"},
                "--speed \"0\": give a whole number from 1 to 1000"},
        Refused{"speed_too_fast",
                {"--watch", "--speed", "1001"},
                "--speed \"1001\": give a whole number from 1 to 1000"},
        Refused{"speed_not_a_number",
                {"--watch", "--speed=2x"},
                "--speed \"2x\": give a whole number from 1 to 1000"},
        Refused{"watch_and_continue",
                {"--watch", "--continue"},
                "--watch plays a saved game back; --continue plays it on: choose one"},
        Refused{"watch_and_host",
                {"--watch", "--host", "4000"},
                "--watch plays a saved game back on this machine alone: it goes with neither "
                "--host nor --join"},
        Refused{"watch_and_join",
                {"--watch", "--join", "h:4000", "--code", "c"},
                "--watch plays a saved game back on this machine alone: it goes with neither "
                "--host nor --join"},
        Refused{"players_without_host",
                {"--players", "2"},
                "--players goes with --host or --table new"},
        Refused{"players_inline_without_host",
                {"--players=2"},
                "--players goes with --host or --table new"},
        Refused{"players_at_a_table_of_others",
                {"--join", "h:4000", "--table", "K7WQ-3MZD", "--players", "2"},
                "--players goes with --host or --table new"},
        Refused{"site_without_host", {"--site", "d"}, "--site goes with --host or --serve"},
        Refused{"seat_time_without_host",
                {"--join", "h:4000", "--code", "c", "--seat-time", "5"},
                "--seat-time goes with --host or --serve"},
        Refused{"serve_and_host",
                {"--serve", "4000", "--host", "4001"},
                "--serve runs a table server; --host and --join play a game: choose one"},
        Refused{"state_without_serve", {"--state", "d"}, "--state goes with --serve"},
        Refused{"limit_without_serve", {"--limit", "tables=3"}, "--limit goes with --serve"},
        Refused{"limit_of_no_name",
                {"--serve", "4000", "--limit", "chairs=3"},
                "--limit \"chairs=3\": give NAME=N, NAME one of tables, tables-per-hour, "
                "connections-per-address, connections, waiting, waiting-per-address, arrivals, "
                "arrivals-per-second, typists, watchers, idle-days, keep-days"},
        Refused{"limit_without_a_number",
                {"--serve", "4000", "--limit", "tables"},
                "--limit \"tables\": give NAME=N, NAME one of tables, tables-per-hour, "
                "connections-per-address, connections, waiting, waiting-per-address, arrivals, "
                "arrivals-per-second, typists, watchers, idle-days, keep-days"},
        Refused{"limit_past_a_table",
                {"--serve", "4000", "--limit", "typists=17"},
                "--limit typists \"17\": give a whole number from 1 to 16"},
        Refused{"limit_not_a_number",
                {"--serve", "4000", "--limit=tables=many"},
                "--limit tables \"many\": give a whole number from 1 to 1000000"},
        Refused{"table_without_join", {"--table", "new"}, "--table goes with --join ADDRESS"},
        Refused{"table_not_a_code",
                {"--join", "h:4000", "--table", "K7WQ-3MZ0"},
                "--table \"K7WQ-3MZ0\": new, or a table's code of 8 characters, as in K7WQ-3MZD"},
        Refused{"table_and_code",
                {"--join", "h:4000", "--table", "new", "--code", "c"},
                "--table names the table; --code goes with a host's game: choose one"},
        Refused{"watching_a_new_table",
                {"--join", "h:4000", "--table", "new", "--watch"},
                "--watch goes with --table CODE, not new"},
        Refused{"seat_time_none",
                {"--host", "4000", "--seat-time", "0"},
                "--seat-time \"0\": give a whole number from 1 to 1440"},
        Refused{"seat_time_past_a_day",
                {"--host", "4000", "--seat-time", "1441"},
                "--seat-time \"1441\": give a whole number from 1 to 1440"},
        Refused{"seat_time_not_minutes",
                {"--host", "4000", "--seat-time", "2.5"},
                "--seat-time \"2.5\": give a whole number from 1 to 1440"},
        Refused{"host_address",
                {"--host", "a:b:c"},
                "--host \"a:b:c\": write an IPv6 address as [ADDR]:PORT"},
        Refused{"join_address",
                {"--join", "4000", "--code", "c"},
                "--join \"4000\": give the host's address as HOST:PORT"},
        Refused{"join_other_scheme",
                {"--join", "https://h:4000", "--code", "c"},
                "--join \"https://h:4000\": give the host's address as HOST:PORT, "
                "ws://HOST:PORT or wss://HOST[:PORT]"},
        Refused{"join_ws_without_port",
                {"--join", "ws://h", "--code", "c"},
                "--join \"ws://h\": give the port, as ws://HOST:PORT"},
        Refused{"join_wss_with_path",
                {"--join", "wss://h/game", "--code", "c"},
                "--join \"wss://h/game\": not a host name or address"},
        Refused{"certificate_without_key",
                {"--host", "4000", "--tls-cert", "c.pem"},
                "--tls-cert and --tls-key go together: give both, or neither"},
        Refused{"key_without_certificate",
                {"--host", "4000", "--tls-key", "k.pem"},
                "--tls-cert and --tls-key go together: give both, or neither"},
        Refused{"certificate_without_host",
                {"--tls-cert", "c.pem", "--tls-key", "k.pem"},
                "--tls-cert and --tls-key go with --host [ADDR:]PORT or --serve [ADDR:]PORT"},
        Refused{"certificate_when_joining",
                {"--join", "wss://h", "--code", "c", "--tls-cert", "c.pem", "--tls-key", "k.pem"},
                "--tls-cert and --tls-key go with --host [ADDR:]PORT or --serve [ADDR:]PORT"},
        Refused{"trust_without_join",
                {"--host", "4000", "--tls-ca", "ca.pem"},
                "--tls-ca goes with --join wss://HOST[:PORT]"},
        Refused{"trust_in_clear",
                {"--join", "ws://h:4000", "--code", "c", "--tls-ca", "ca.pem"},
                "--tls-ca goes with --join wss://HOST[:PORT]"},
        Refused{"public_url_without_host",
                {"--public-url", "https://game.example"},
                "--public-url goes with --host [ADDR:]PORT or --serve [ADDR:]PORT"},
        Refused{"public_url_not_a_url",
                {"--host", "4000", "--public-url", "game.example"},
                "--public-url \"game.example\": give the address players reach as "
                "https://NAME[:PORT]"},
        Refused{"public_url_with_path",
                {"--host", "4000", "--public-url", "https://game.example/duel"},
                "--public-url \"https://game.example/duel\": not a host name or address"}),
    [](const auto& test) { return std::string(test.param.name); });

// A synopsis in words: the option's names ("-h," "--help"), then what
// --help says it takes, which must be what the parser reads.
std::vector<std::string> words_of(std::string_view synopsis) {
  std::vector<std::string> words;
  while (!synopsis.empty()) {
    // Without a space left, find returns npos, the largest size_t, and min turns it into the end
    // of the text, so the last word needs no case of its own.
    const std::size_t end = std::min(synopsis.find(' '), synopsis.size());
    // Copied into a string, so the words do not depend on the view. Two spaces in a row would give
    // an empty word here, which bracketed cannot take, so a synopsis has to separate its words by
    // single spaces.
    words.emplace_back(synopsis.substr(0, end));
    // Drops the word and the space behind it. The last word has no space, and remove_prefix must
    // not go past the end, hence the min. For "--keys FILE" the first pass drops 6 + 1 characters
    // and leaves "FILE"; the second has end 4, drops min(5, 4) = 4 and ends the loop.
    synopsis.remove_prefix(std::min(end + 1, synopsis.size()));
  }
  return words;
}

// The names are the leading words that start with a dash, which relies on a synopsis listing all
// its names before any value. "-h, --help" gives "-h" and "--help", and "--keys FILE" gives only
// "--keys".
std::vector<std::string> names_of(std::string_view synopsis) {
  std::vector<std::string> names;
  for (const std::string& word : words_of(synopsis)) {
    // Stops at the first value word instead of skipping it, so a dash further on is not taken for
    // a name.
    if (word[0] != '-') break;
    // The comma only separates names in the help text; left on, "-h," would be unknown to the
    // parser.
    names.push_back(word.ends_with(',') ? word.substr(0, word.size() - 1) : word);
  }
  return names;
}

// Everything after the names, in order; empty for an option that takes nothing.
std::vector<std::string> value_words(std::string_view synopsis) {
  std::vector<std::string> words = words_of(synopsis);
  // names_of adds exactly one entry for each leading word it accepts, so its size is also the
  // number of words to drop, and begin plus that size cannot pass the end. The cast gives the
  // iterator the signed offset it works with.
  words.erase(words.begin(), words.begin() + static_cast<long>(names_of(synopsis).size()));
  return words;
}

// Tells an optional value by brackets around the whole word. "[ADDR:]PORT" opens with a bracket
// but ends in T, so it counts as a required value. The word must not be empty, since front and
// back need a character.
bool bracketed(const std::string& word) { return word.front() == '[' && word.back() == ']'; }

// Compares the alternative in takes with the shape of the synopsis, option by option. Each
// expectation sets two bools equal and so works both ways: a value word missing from the help
// fails, and so does one that the parser would not read.
TEST(OptionTable, EverySynopsisShowsWhatTheParserTakes) {
  for (const OptionSpec& option : option_table()) {
    const std::vector<std::string> words = value_words(option.synopsis);
    // Both alternatives without a value count as one here, as the help text shows no value word
    // for either.
    const bool takes_nothing = std::holds_alternative<option_takes::Nothing>(option.takes) ||
                               std::holds_alternative<option_takes::NothingLooked>(option.takes);
    const bool takes_one = std::holds_alternative<option_takes::Value>(option.takes);
    const bool takes_optional = std::holds_alternative<option_takes::OptionalValue>(option.takes);
    const bool takes_two = std::holds_alternative<option_takes::TwoValues>(option.takes);
    EXPECT_EQ(takes_nothing, words.empty()) << option.synopsis;
    // The size is tested first, so words[0] is not touched when the list is empty.
    EXPECT_EQ(takes_one, words.size() == 1 && !bracketed(words[0])) << option.synopsis;
    EXPECT_EQ(takes_optional, words.size() == 1 && bracketed(words[0])) << option.synopsis;
    // Only the count matters for two values; brackets are not looked at.
    EXPECT_EQ(takes_two, words.size() == 2) << option.synopsis;
  }
}

// What an option takes, as arguments: a value for each word after its names.
std::vector<std::string> with_values(const std::string& name, const OptionSpec& option) {
  std::vector<std::string> arguments{name};
  // An optional value is left out, so such an option is tried by its name alone.
  if (!std::holds_alternative<option_takes::OptionalValue>(option.takes)) {
    // The count has to fit what the parser reads. One value too many would be taken for an option
    // itself and refused as unknown, just as "game" is in the table above, and the test below
    // would fail for a name that is fine.
    for (std::size_t i = 0; i < value_words(option.synopsis).size(); ++i) {
      // Need not be a good value for every option: "--scale 4000" is refused for its range, which
      // still shows that the parser knows the name.
      arguments.push_back("4000");
    }
  }
  return arguments;
}

// Works from the help text towards the parser: every name shown there, short forms included, must
// be recognized, and no name may appear twice, whether in one synopsis or in two.
TEST(OptionTable, EveryNameIsListedOnceAndTakenByTheParser) {
  std::vector<std::string> names;
  for (const OptionSpec& option : option_table()) {
    for (const std::string& name : names_of(option.synopsis)) {
      names.push_back(name);
      try {
        // Being accepted is fine as well, so the result is ignored and nothing has to be thrown.
        parse_command_line(with_values(name, option));
      } catch (const UsageError& error) {
        // Refused for what it lacks (--code without --join), not unknown.
        EXPECT_EQ(std::string(error.what()).find("unknown option"), std::string::npos)
            << error.what();
      }
    }
  }
  // Sorting puts equal names side by side, the only place where adjacent_find looks; it returns
  // the end when there is no such pair.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

}  // namespace
}  // namespace td
