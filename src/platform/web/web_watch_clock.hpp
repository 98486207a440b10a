// SPDX-License-Identifier: GPL-3.0-or-later
// The time a watched game plays back by in the browser, and its alarm: a
// timer of the page that wakes the keyboard's key test, asleep in the
// browser, when the next recorded key is due. The browser build has no
// threads, so the page's timer stands in for the desktop's alarm thread.
#pragma once

#include <memory>

#include "platform/watch_clock.hpp"

namespace td {

std::unique_ptr<WatchClock> make_web_watch_clock();

}  // namespace td
