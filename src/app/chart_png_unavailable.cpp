// SPDX-License-Identifier: GPL-3.0-or-later
// A build without librsvg: --report writes SVG only.
#include "app/chart_png.hpp"

namespace td {

bool chart_png_built_in() { return false; }

std::vector<unsigned char> chart_png(std::string_view /*svg*/) { throw ChartPngNotBuiltIn(); }

}  // namespace td
