// SPDX-License-Identifier: GPL-3.0-or-later
// What a table server says to its operator, one line each on standard
// error, as the system's journal takes them.
#pragma once

#include <filesystem>
#include <string>

#include "net/table_server.hpp"

namespace td {

std::string serving_line(const net::TableServer& server, const std::filesystem::path& state);
std::string server_notice_line(const net::ServerNotice& notice);
std::string server_stopped_line(int signal_number);

}  // namespace td
