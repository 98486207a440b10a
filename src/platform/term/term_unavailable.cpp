// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal frontend of a program built without termios and poll.
#include "platform/term/term_frontend.hpp"

namespace td {

std::unique_ptr<Platform> make_term_frontend(const FrontendOptions& /*options*/) {
  throw FrontendNotBuiltIn("the term frontend is not built into this program; try --frontend sdl");
}

}  // namespace td
