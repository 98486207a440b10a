// SPDX-License-Identifier: GPL-3.0-or-later
// The window frontend of a program built without SDL2.
#include "platform/sdl/sdl_frontend.hpp"

namespace td {

std::unique_ptr<Platform> make_sdl_frontend(const FrontendOptions& /*options*/) {
  throw FrontendNotBuiltIn("the sdl frontend is not built into this program; try --frontend term");
}

}  // namespace td
