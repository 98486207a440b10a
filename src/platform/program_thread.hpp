// SPDX-License-Identifier: GPL-3.0-or-later
// Every thread the program starts besides the game's own (the network's,
// the history's syncer) is started here, with the leaving signals blocked
// in it: their handlers write out what the game's thread holds, so they run
// on that thread only.
#pragma once

#include <functional>
#include <thread>

namespace td {

std::thread start_program_thread(std::function<void()> body);

}  // namespace td
