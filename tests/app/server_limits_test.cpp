// SPDX-License-Identifier: GPL-3.0-or-later
// Each --limit name sets its own setting of the table server, and no other.
#include "app/server_limits.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace td {
namespace {

using days = std::chrono::duration<long long, std::ratio<86400>>;

// Pairs a limit's name with a getter that reads one field of net::ServerSettings back as a long
// long. The first test sets one name at a time on fresh settings and then reads every row, so a
// name that changes another row's field fails there. The second gives one name twice in a single
// call.
struct LimitCase {
  const char* name;
  std::function<long long(const net::ServerSettings&)> setting;
};

const std::vector<LimitCase>& limit_cases() {
  static const std::vector<LimitCase> cases = {
      {"tables", [](const auto& s) { return s.limits.tables; }},
      {"tables-per-hour", [](const auto& s) { return s.limits.tables_per_address_hour; }},
      {"connections-per-address", [](const auto& s) { return s.limits.connections_per_address; }},
      {"connections", [](const auto& s) { return s.connections.connections; }},
      {"waiting", [](const auto& s) { return s.connections.waiting; }},
      {"waiting-per-address", [](const auto& s) { return s.connections.waiting_per_address; }},
      {"arrivals",
       [](const auto& s) { return static_cast<long long>(s.connections.arrivals_burst); }},
      {"arrivals-per-second",
       [](const auto& s) { return static_cast<long long>(s.connections.arrivals_per_second); }},
      {"typists", [](const auto& s) { return s.limits.typists; }},
      {"watchers", [](const auto& s) { return s.limits.watchers; }},
      {"idle-days",
       [](const auto& s) { return std::chrono::duration_cast<days>(s.times.idle_close).count(); }},
      {"keep-days",
       [](const auto& s) {
         // duration_cast drops any part of a day, so a setting of 3 days reads back as exactly 3.
         return std::chrono::duration_cast<days>(s.times.remove_after).count();
       }},
  };
  return cases;
}

TEST(ServerLimits, EachNameSetsItsOwnSettingAndNoOther) {
  // A limit added to the server without a row here makes the sizes differ and stops the test.
  ASSERT_EQ(limit_cases().size(), server_limit_names().size()) << "a limit name without a case";
  const net::ServerSettings defaults;
  for (const LimitCase& changed : limit_cases()) {
    SCOPED_TRACE(changed.name);
    ASSERT_NE(server_limit_named(changed.name), nullptr);
    net::ServerSettings settings;
    // A value no default has, within every limit's numbers.
    set_server_limits({{changed.name, 3}}, settings);
    // With "tables" set to 3, its own row must read 3 and the other eleven must still equal the
    // defaults.
    for (const LimitCase& each : limit_cases()) {
      SCOPED_TRACE(each.name);
      // This compares pointers, not text. It works because both loops walk the same static vector,
      // so a row's name has one address.
      EXPECT_EQ(each.setting(settings), each.name == changed.name ? 3 : each.setting(defaults));
    }
  }
}

TEST(ServerLimits, ALaterValueOfANameWins) {
  net::ServerSettings settings;
  set_server_limits({{"typists", 4}, {"typists", 9}}, settings);
  EXPECT_EQ(settings.limits.typists, 9);
}

}  // namespace
}  // namespace td
