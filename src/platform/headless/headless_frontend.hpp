// SPDX-License-Identifier: GPL-3.0-or-later
// The headless frontend: no screen and no sound; the keys come only from a
// key script layered over it, and when the script runs out the next key
// test ends the run (ScriptEnded).
#pragma once

#include <memory>

#include "core/platform.hpp"

namespace td {

std::unique_ptr<Platform> make_headless_frontend();

}  // namespace td
