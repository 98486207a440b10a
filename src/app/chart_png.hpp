// SPDX-License-Identifier: GPL-3.0-or-later
// The chart's SVG picture rendered as PNG, by librsvg: the same picture
// that --report writes as SVG, in pixels. A build without librsvg has no
// PNG charts, and says so.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/user_error.hpp"

namespace td {

// This build has no PNG charts; what() says so in one line.
class ChartPngNotBuiltIn : public UserError {
 public:
  ChartPngNotBuiltIn()
      : UserError(
            "--report: this build cannot write PNG charts (librsvg2-dev was missing when it "
            "was built); write an .svg instead",
            usage_status) {}
};

// A picture that librsvg could not draw; what() says why.
class ChartNotRendered : public UserError {
 public:
  explicit ChartNotRendered(const std::string& line) : UserError(line, failure_status) {}
};

bool chart_png_built_in();

// The PNG file's bytes of the SVG picture, at its own size.
std::vector<unsigned char> chart_png(std::string_view svg);

}  // namespace td
