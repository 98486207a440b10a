// Choosing and starting a frontend.
#pragma once

#include <memory>
#include <string>

#include "core/platform.hpp"
#include "platform/frontend_options.hpp"

namespace td {

// The frontend named, or the best that this machine offers when the name is
// empty; throws FrontendUnavailable when it cannot start. chosen: set to
// the name of the frontend started.
std::unique_ptr<Platform> make_frontend(const std::string& name, const FrontendOptions& options,
                                        std::string* chosen = nullptr);

}  // namespace td
