// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop window, through SDL2: the displayed page in the EGA colours,
// scaled crisply to the window, the keyboard read as a DOS program reads
// it, and the bell through the sound card.
#pragma once

#include <memory>

#include "core/platform.hpp"
#include "platform/frontend_options.hpp"

namespace td {

// Opens the window; throws FrontendUnavailable when there is no display to
// open it on (FrontendNotBuiltIn when the program was built without SDL2).
std::unique_ptr<Platform> make_sdl_frontend(const FrontendOptions& options);

}  // namespace td
