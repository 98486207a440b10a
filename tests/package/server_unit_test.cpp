// SPDX-License-Identifier: GPL-3.0-or-later
// The table server's systemd unit and its settings file, as the Debian
// package ships them: systemd's own checker accepts the unit, its exposure
// stays low, and every setting that the unit's command line uses is one
// that the settings file sets, and the other way round.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/run_game.hpp"

namespace td::testing {
namespace {

namespace fs = std::filesystem;

const fs::path unit_file = fs::path(TD_SOURCE_DIR) / "dist/tickertape-duel-server.service";
const fs::path defaults_file = fs::path(TD_SOURCE_DIR) / "dist/tickertape-duel-server.default";
const std::string installed_program = "/usr/games/tickertape-duel";

// The values of every line "KEY=value" of the unit, in order.
std::vector<std::string> unit_values(const std::string& key) {
  std::vector<std::string> values;
  for (const std::string& line : split_lines(read_file(unit_file))) {
    if (line.rfind(key + "=", 0) == 0) values.push_back(line.substr(key.size() + 1));
  }
  return values;
}

// The unit as installed but running the program of this build, which
// systemd-analyze verify wants to find.
fs::path unit_running_this_build(const TempDir& dir) {
  std::string text = read_file(unit_file);
  const auto at = text.find("ExecStart=" + installed_program + " ");
  EXPECT_NE(at, std::string::npos) << "the unit does not start " << installed_program;
  if (at != std::string::npos) {
    text.replace(at + 10, installed_program.size(), TD_GAME_BINARY);
  }
  return dir.write("tickertape-duel-server.service", text);
}

// The upper-case name (A-Z and _) at the start of text; "" when none.
std::string upper_name_at(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && ((text[end] >= 'A' && text[end] <= 'Z') || text[end] == '_')) ++end;
  return std::string(text.substr(0, end));
}

// The names of every $NAME and ${NAME} in the text.
std::vector<std::string> variables_in(const std::string& text) {
  std::vector<std::string> names;
  for (std::size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at + 1)) {
    std::string_view rest = std::string_view(text).substr(at + 1);
    if (!rest.empty() && rest.front() == '{') rest.remove_prefix(1);
    if (const std::string name = upper_name_at(rest); !name.empty()) names.push_back(name);
  }
  return names;
}

// A line NAME=value, the value in double quotes or without spaces and
// quotes: its NAME; "" when the line is not one.
std::string setting_name(const std::string& line) {
  const std::string name = upper_name_at(line);
  if (name.empty() || line.size() <= name.size() || line[name.size()] != '=') return {};
  const std::string_view value = std::string_view(line).substr(name.size() + 1);
  const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"' &&
                      value.substr(1, value.size() - 2).find('"') == std::string_view::npos;
  if (!quoted && value.find_first_of(" \"") != std::string_view::npos) return {};
  return name;
}

// Every --name (a lower-case letter, then letters and dashes) in the text.
std::vector<std::string> options_in(const std::string& text) {
  std::vector<std::string> options;
  for (std::size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
    std::size_t end = at + 2;
    if (end >= text.size() || text[end] < 'a' || text[end] > 'z') continue;
    while (end < text.size() && ((text[end] >= 'a' && text[end] <= 'z') || text[end] == '-')) ++end;
    options.push_back(text.substr(at, end - at));
    at = end - 2;
  }
  return options;
}

// The figure after "Overall exposure level for UNIT: "; "" when none.
std::string exposure_in(const std::string& output) {
  const auto at = output.find("Overall exposure level for ");
  if (at == std::string::npos) return {};
  const auto colon = output.find(": ", at);
  if (colon == std::string::npos) return {};
  const auto end = output.find_first_not_of("0123456789.", colon + 2);
  return output.substr(colon + 2, end == std::string::npos ? std::string::npos : end - colon - 2);
}

TEST(ServerUnit, SystemdAcceptsItWithoutAWordAndRatesItsExposureLow) {
  if (!installed("systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed";
  TempDir dir;
  const fs::path unit = unit_running_this_build(dir);
  const ShellRun verify = run_shell("systemd-analyze verify --man=no " + shell_quote(unit.string()),
                                    dir.path() / "verify.txt");
  EXPECT_EQ(verify.status, 0) << verify.output;
  EXPECT_EQ(verify.output, "");

  // The threshold is in tenths: an exposure above 2.0 fails.
  const ShellRun security = run_shell(
      "systemd-analyze security --offline=yes --threshold=20 " + shell_quote(unit.string()),
      dir.path() / "security.txt");
  EXPECT_EQ(security.status, 0) << security.output;
  const std::string figure = exposure_in(security.output);
  ASSERT_FALSE(figure.empty()) << security.output;
  std::cout << "exposure of the table server's unit: " << figure << '\n';
}

TEST(ServerUnit, RunsTheServerAsAPassingUserWithItsStateAndHardening) {
  struct Setting {
    const char* key;
    const char* value;
  };
  const Setting settings[] = {
      {"EnvironmentFile", "-/etc/default/tickertape-duel-server"},
      {"DynamicUser", "yes"},
      {"StateDirectory", "tickertape-duel"},
      {"ProtectSystem", "strict"},
      {"NoNewPrivileges", "yes"},
      {"ProtectHome", "yes"},
      {"PrivateTmp", "yes"},
      {"PrivateDevices", "yes"},
      {"RestrictAddressFamilies", "AF_INET AF_INET6 AF_UNIX"},
      {"RestrictNamespaces", "yes"},
      {"LockPersonality", "yes"},
      {"MemoryDenyWriteExecute", "yes"},
      {"SystemCallFilter", "@system-service"},
      {"CapabilityBoundingSet", ""},
      {"UMask", "0077"},
      {"KillSignal", "SIGTERM"},
      {"Restart", "on-failure"},
      {"WantedBy", "multi-user.target"},
  };
  for (const Setting& setting : settings) {
    SCOPED_TRACE(setting.key);
    const std::vector<std::string> values = unit_values(setting.key);
    EXPECT_NE(std::find(values.begin(), values.end(), setting.value), values.end())
        << setting.key << "=" << setting.value << " is not in the unit";
  }
  const std::vector<std::string> start = unit_values("ExecStart");
  ASSERT_EQ(start.size(), 1u);
  EXPECT_EQ(
      start[0].rfind(
          installed_program + " --serve ${LISTEN} --state " + "${STATE_DIRECTORY}/server ", 0),
      0u)
      << start[0];
}

// Every variable the command line expands, and no more, is set in the
// settings file, but for those that systemd sets itself; the file holds
// nothing but comments and settings.
TEST(ServerUnit, TheSettingsFileSetsEachVariableOfTheCommandLine) {
  const std::vector<std::string> start = unit_values("ExecStart");
  ASSERT_EQ(start.size(), 1u);
  std::set<std::string> used;
  for (const std::string& name : variables_in(start[0])) {
    if (name != "STATE_DIRECTORY") used.insert(name);
  }
  EXPECT_FALSE(used.empty()) << start[0];

  std::set<std::string> set;
  for (const std::string& line : split_lines(read_file(defaults_file))) {
    if (line.empty() || line[0] == '#') continue;
    const std::string name = setting_name(line);
    EXPECT_FALSE(name.empty()) << "not a setting: " << line;
    if (!name.empty()) set.insert(name);
  }
  EXPECT_EQ(set, used);
}

// The options of the unit's command line and of the settings file's
// examples, commented out or not, are all options of the program.
TEST(ServerUnit, GivesTheProgramOnlyOptionsItKnows) {
  TempDir dir;
  const GameRun help = run_binary(dir, {"--help"});
  ASSERT_EQ(help.status, 0) << help.stderr_text;
  const std::string listed = help.stdout_text + help.stderr_text;
  if (listed.find("--serve ") == std::string::npos) {
    GTEST_SKIP() << "this build of the program has no table server (--serve)";
  }
  std::vector<std::string> lines = unit_values("ExecStart");
  for (const std::string& line : split_lines(read_file(defaults_file))) {
    const std::string_view uncommented =
        line.starts_with('#') ? std::string_view(line).substr(1) : std::string_view(line);
    const std::string name = upper_name_at(uncommented);
    if (!name.empty() && uncommented.substr(name.size()).starts_with('=')) lines.push_back(line);
  }
  std::set<std::string> options;
  for (const std::string& line : lines) {
    for (const std::string& option : options_in(line)) options.insert(option);
  }
  for (const char* expected : {"--serve", "--state", "--public-url", "--tls-cert", "--tls-key"}) {
    EXPECT_EQ(options.count(expected), 1u) << expected;
  }
  for (const std::string& name : options) {
    EXPECT_NE(listed.find("  " + name + " "), std::string::npos)
        << name << " is not an option of the program:\n"
        << listed;
  }
}

}  // namespace
}  // namespace td::testing
