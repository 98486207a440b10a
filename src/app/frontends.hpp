// SPDX-License-Identifier: GPL-3.0-or-later
// Choosing and starting a frontend.
#pragma once

#include <memory>
#include <optional>

#include "app/frontend_names.hpp"
#include "core/platform.hpp"
#include "platform/frontend_options.hpp"

namespace td {

// The frontend wanted, or the best that this machine offers when none is;
// throws FrontendUnavailable when it cannot start. chosen: set to the
// frontend started.
std::unique_ptr<Platform> make_frontend(std::optional<Frontend> wanted,
                                        const FrontendOptions& options, Frontend* chosen = nullptr);

}  // namespace td
