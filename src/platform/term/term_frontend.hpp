// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal frontend: the game in the terminal it was started from,
// text as characters, pictures as coloured block elements, keys in raw mode.
#pragma once

#include <memory>

#include "core/platform.hpp"
#include "platform/frontend_options.hpp"

namespace td {

// Throws FrontendUnavailable when standard input and output are not a
// terminal (FrontendNotBuiltIn when the program was built without termios).
std::unique_ptr<Platform> make_term_frontend(const FrontendOptions& options);

}  // namespace td
