// The terminal frontend: the game in the terminal it was started from,
// text as characters, pictures as coloured block elements, keys in raw mode.
#pragma once

#include <memory>

#include "core/platform.hpp"
#include "platform/frontend_options.hpp"

namespace td {

// Throws FrontendUnavailable when standard input and output are not a terminal.
std::unique_ptr<Platform> make_term_platform(const FrontendOptions& options);

}  // namespace td
