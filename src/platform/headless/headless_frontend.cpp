// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/headless/headless_frontend.hpp"

#include "platform/headless/headless_platform.hpp"

namespace td {

// Creates the headless platform for callers that know only the Platform interface.
std::unique_ptr<Platform> make_headless_frontend() { return std::make_unique<HeadlessPlatform>(); }

}  // namespace td
