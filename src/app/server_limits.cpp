// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/server_limits.hpp"

#include <algorithm>
#include <array>
#include <chrono>

namespace td {
namespace {

// The upper bound for limits that have no narrower one of their own.
constexpr int most_count = 1'000'000;

// Each entry holds the name, the least and the greatest value, and the words shown for it. The
// names must match those in set_limit letter for letter, since a name that stands only here would
// set nothing. The numbers in brackets are part of the text: changing one does not change any
// setting.
constexpr std::array limit_names = {
    ServerLimitName{"tables", 1, most_count, "tables in play at once, in all (5000)"},
    ServerLimitName{"tables-per-hour", 1, most_count, "tables one address opens in an hour (30)"},
    ServerLimitName{"connections-per-address", 1, most_count,
                    "players and watchers from one address at once (40)"},
    ServerLimitName{"connections", 1, most_count, "connections at once, in all (20000)"},
    ServerLimitName{"waiting", 1, most_count,
                    "connections at once that have not yet said hello, in all (4000)"},
    ServerLimitName{"waiting-per-address", 1, most_count,
                    "connections one address has at once that have not yet said hello (12)"},
    ServerLimitName{"arrivals", 1, most_count,
                    "new connections one address opens at once, before the rate holds (64)"},
    ServerLimitName{"arrivals-per-second", 1, most_count,
                    "new connections one address opens a second after that (8)"},
    ServerLimitName{"typists", 1, 16, "players at one table (16)"},
    ServerLimitName{"watchers", 0, 64, "watchers at one table (64)"},
    ServerLimitName{"idle-days", 1, 3650, "days a table nobody is at stays open (7)"},
    ServerLimitName{"keep-days", 0, 3650, "days a closed table's history is kept (30)"},
};

// Takes the value as it comes, so the caller must already have held it to the range in
// limit_names. The names differ from one another, so at most one line applies.
void set_limit(std::string_view name, int value, net::ServerSettings& settings) {
  net::TableLimits& limits = settings.limits;
  using days = std::chrono::duration<long long, std::ratio<86400>>;
  if (name == "tables") limits.tables = value;
  if (name == "tables-per-hour") limits.tables_per_address_hour = value;
  if (name == "connections-per-address") limits.connections_per_address = value;
  if (name == "connections") settings.connections.connections = value;
  if (name == "waiting") settings.connections.waiting = value;
  if (name == "waiting-per-address") settings.connections.waiting_per_address = value;
  if (name == "arrivals") settings.connections.arrivals_burst = value;
  if (name == "arrivals-per-second") settings.connections.arrivals_per_second = value;
  if (name == "typists") limits.typists = value;
  if (name == "watchers") limits.watchers = value;
  if (name == "idle-days") settings.times.idle_close = days(value);
  if (name == "keep-days") settings.times.remove_after = days(value);
}

}  // namespace

// The span looks into a constant table that lasts as long as the program, so callers may keep it.
std::span<const ServerLimitName> server_limit_names() { return limit_names; }

// The name must match exactly, capitals included. The result points into the table and is not to
// be freed; it is null for an unknown name.
const ServerLimitName* server_limit_named(std::string_view name) {
  const auto found =
      std::find_if(limit_names.begin(), limit_names.end(),
                   [name](const ServerLimitName& limit) { return limit.name == name; });
  return found == limit_names.end() ? nullptr : &*found;
}

void set_server_limits(const std::vector<std::pair<std::string, int>>& given,
                       net::ServerSettings& settings) {
  // Applied in the order given, so the last of a repeated name holds. Limits not named keep the
  // value that settings came with.
  for (const auto& [name, value] : given) set_limit(name, value, settings);
}

}  // namespace td
