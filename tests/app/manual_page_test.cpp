// SPDX-License-Identifier: GPL-3.0-or-later
// The manual page and --help: made from the one list of the options, so
// that they name the same options, which are the ones the program takes.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "support/run_game.hpp"

namespace td::testing {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Text of a roff line as it reads: font changes dropped, minus signs as
// hyphens.
std::string plain(std::string line) {
  for (const char* font : {"\\fB", "\\fI", "\\fR", "\\&"}) {
    for (auto at = line.find(font); at != std::string::npos; at = line.find(font)) {
      line.erase(at, std::string(font).size());
    }
  }
  for (auto at = line.find("\\-"); at != std::string::npos; at = line.find("\\-")) {
    line.erase(at, 1);
  }
  return line;
}

// The synopsis of each option of the manual page: the line after each .TP
// of its OPTIONS section.
std::vector<std::string> manual_page_options(const std::string& page) {
  std::vector<std::string> options;
  bool in_options = false;
  const std::vector<std::string> lines = split_lines(page);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(".SH", 0) == 0) in_options = lines[i] == ".SH OPTIONS";
    if (in_options && lines[i] == ".TP" && i + 1 < lines.size()) {
      options.push_back(plain(lines[i + 1]));
    }
  }
  return options;
}

// The synopsis of each option of --help: the lines that start with two
// spaces and a hyphen, up to the two spaces before the text.
std::vector<std::string> help_options(const std::string& help) {
  std::vector<std::string> options;
  for (const std::string& line : split_lines(help)) {
    if (line.rfind("  -", 0) != 0) continue;
    options.push_back(line.substr(2, line.find("  ", 2) - 2));
  }
  return options;
}

std::vector<std::string> listed_options() {
  std::vector<std::string> options;
  for (const OptionSpec& option : option_table()) {
    options.emplace_back(option.synopsis);
  }
  return options;
}

TEST(ManualPage, ListsTheOptionsOfHelpInTheSameOrder) {
  TempDir dir;
  const GameRun help = run_binary(dir, {"--help"});
  ASSERT_EQ(help.status, 0);
  const std::string page = read_file(TD_MANUAL_PAGE);
  ASSERT_FALSE(page.empty()) << TD_MANUAL_PAGE;
  EXPECT_EQ(help_options(help.stdout_text), listed_options());
  EXPECT_EQ(manual_page_options(page), listed_options());
}

TEST(ManualPage, HasTheSectionsOfAGamesManualPage) {
  const std::string page = read_file(TD_MANUAL_PAGE);
  EXPECT_NE(page.find(".TH TICKERTAPE\\-DUEL 6 "), std::string::npos);
  for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS", "EXIT STATUS",
                              "ENVIRONMENT", "FILES", "EXAMPLES"}) {
    EXPECT_NE(page.find(std::string("\n.SH ") + section + "\n"), std::string::npos) << section;
  }
  // Every marker of the template is filled in.
  EXPECT_EQ(page.find('@'), std::string::npos);
}

// A value that each option's argument accepts.
std::vector<std::string> arguments_for(const std::string& synopsis) {
  std::vector<std::string> arguments;
  std::istringstream words(synopsis);
  std::string name;
  words >> name;
  if (name.back() == ',') name.pop_back();  // "-h, --help": the first name
  arguments.push_back(name);
  // By the option and its value's name, or by the value's name alone.
  const std::map<std::string, std::string> examples = {
      {"NAME", "term"},
      {"N", "2"},
      {"MINUTES", "5"},
      {"--aspect MODE", "square"},
      {"--term-graphics MODE", "blocks"},
      {"--term-symbols SET", "quadrants"},
      {"[GAME]", ""},
      {"[ADDR:]PORT", "4000"},
      {"HOST:PORT", "localhost:4000"},
      {"--join ADDRESS", "wss://localhost:4000"},
      {"URL", "https://game.example"},
      {"CODE", "ABCD-EFGH"},
      {"new|CODE", "new"},
      {"NAME=N", "tables=3"},
  };
  for (std::string value; words >> value;) {
    if (value[0] == '-') continue;  // another name of the same option
    auto example = examples.find(name + " " + value);
    if (example == examples.end()) example = examples.find(value);
    if (example == examples.end()) {
      arguments.push_back("/tmp/" + value);  // a file or folder
    } else if (!example->second.empty()) {
      arguments.push_back(example->second);
    }
  }
  // The options that go only with another.
  const std::map<std::string, std::vector<std::string>> companions = {
      {"--headless", {"--keys", "k"}},
      {"--join", {"--code", "ABCD-EFGH"}},
      {"--code", {"--join", "localhost:4000"}},
      {"--players", {"--host", "4000"}},
      {"--seat-time", {"--host", "4000"}},
      {"--site", {"--host", "4000"}},
      {"--tls-cert", {"--tls-key", "/tmp/key.pem", "--host", "4000"}},
      {"--tls-key", {"--tls-cert", "/tmp/cert.pem", "--host", "4000"}},
      {"--tls-ca", {"--join", "wss://localhost", "--code", "ABCD-EFGH"}},
      {"--public-url", {"--host", "4000"}},
      {"--speed", {"--watch"}},
      {"--state", {"--serve", "4000"}},
      {"--limit", {"--serve", "4000"}},
      {"--table", {"--join", "localhost:4000"}},
  };
  if (const auto companion = companions.find(name); companion != companions.end()) {
    arguments.insert(arguments.end(), companion->second.begin(), companion->second.end());
  }
  return arguments;
}

TEST(ManualPage, EveryListedOptionIsOneTheProgramTakes) {
  for (const OptionSpec& option : option_table()) {
    const std::vector<std::string> arguments = arguments_for(std::string(option.synopsis));
    EXPECT_NO_THROW(parse_command_line(arguments)) << option.synopsis;
  }
}

}  // namespace
}  // namespace td::testing
