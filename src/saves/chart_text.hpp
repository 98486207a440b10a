// SPDX-License-Identifier: GPL-3.0-or-later
// The chart's texts measured before they are drawn: how wide a text may be
// in the chart's font, and a text shortened or wrapped to fit a width. The
// picture is drawn by whatever renders the SVG, with DejaVu Sans or a font
// of its family's widths (Verdana, Arial), so every width here is one that
// none of them exceeds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace td {

struct ChartFont {
  double size = 15;  // pixels
  bool bold = false;
};

// A width the text does not exceed, in pixels.
double text_width(std::string_view text, const ChartFont& font);

// The text as it is when it fits the width; else cut short with an ellipsis.
std::string fitted_text(std::string_view text, const ChartFont& font, double width);

// The text broken into lines at its spaces, each within the width, at most
// max_lines of them; what does not fit ends in an ellipsis.
std::vector<std::string> wrapped_text(std::string_view text, const ChartFont& font, double width,
                                      int max_lines);

}  // namespace td
