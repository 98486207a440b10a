// SPDX-License-Identifier: GPL-3.0-or-later
// --serve: a table server, run until a leaving signal ends it.
#pragma once

#include "app/command_line.hpp"

namespace td {

// Serves tables as the options say until SIGTERM, SIGINT or SIGHUP; the
// exit status. Throws UsageError when it cannot listen or keep its state.
int serve_tables(const Options& options);

}  // namespace td
