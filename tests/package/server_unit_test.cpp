// SPDX-License-Identifier: GPL-3.0-or-later
// The table server's systemd unit and its settings file, as the Debian
// package ships them: systemd's own checker accepts the unit, its exposure
// stays low, and every setting that the unit's command line uses is one
// that the settings file sets, and the other way round.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <regex>
#include <set>
#include <string>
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
  std::smatch figure;
  ASSERT_TRUE(std::regex_search(security.output, figure,
                                std::regex("Overall exposure level for [^:]*: ([0-9.]+)")))
      << security.output;
  std::cout << "exposure of the table server's unit: " << figure[1] << '\n';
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
  const std::regex variable(R"(\$\{?([A-Z_]+)\}?)");
  for (std::sregex_iterator it(start[0].begin(), start[0].end(), variable), end; it != end; ++it) {
    if ((*it)[1] != "STATE_DIRECTORY") used.insert((*it)[1]);
  }
  EXPECT_FALSE(used.empty()) << start[0];

  std::set<std::string> set;
  const std::regex setting(R"(([A-Z_]+)=("[^"]*"|[^ "]*))");
  for (const std::string& line : split_lines(read_file(defaults_file))) {
    if (line.empty() || line[0] == '#') continue;
    std::smatch parts;
    EXPECT_TRUE(std::regex_match(line, parts, setting)) << "not a setting: " << line;
    if (!parts.empty()) set.insert(parts[1]);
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
  const std::regex setting(R"(#?[A-Z_]+=.*)");
  for (const std::string& line : split_lines(read_file(defaults_file))) {
    if (std::regex_match(line, setting)) lines.push_back(line);
  }
  const std::regex option(R"(--[a-z][a-z-]*)");
  std::set<std::string> options;
  for (const std::string& line : lines) {
    for (std::sregex_iterator it(line.begin(), line.end(), option), end; it != end; ++it) {
      options.insert(it->str());
    }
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
