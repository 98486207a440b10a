// SPDX-License-Identifier: GPL-3.0-or-later
// The table server's limits and times as --limit NAME=N sets them: each
// name with the numbers it takes, and how the values set the server's
// settings.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/table_server.hpp"

namespace td {

struct ServerLimitName {
  std::string_view name;
  int least;
  int most;
  std::string_view says;  // what the number counts, for --help
};

std::span<const ServerLimitName> server_limit_names();

// The named limit, or nothing when no limit has that name.
const ServerLimitName* server_limit_named(std::string_view name);

// The limits given, in order (a later one of a name wins), into the
// server's settings.
void set_server_limits(const std::vector<std::pair<std::string, int>>& given,
                       net::ServerSettings& settings);

}  // namespace td
