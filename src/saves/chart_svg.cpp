// SPDX-License-Identifier: GPL-3.0-or-later
#include "saves/chart_svg.hpp"

#include <cstdio>
#include <sstream>

#include "saves/chart_layout.hpp"

namespace td {
namespace {

// Writes a game's chart as the text of one SVG document. chart_svg takes every position from
// lay_out_chart and appends lines, rectangles, texts and hover bands to one stream; SVG paints
// later elements over earlier ones, so that order decides what lies on top. The write helpers
// compute nothing but a box's width and height from its edges. Titles, texts and tooltips go
// through escaped, while colours are written as they stand.
std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Keeps one decimal, so 12.34 becomes 12.3; snprintf cuts a longer result to the 31 characters
// that fit.
std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

const char* anchor_name(TextAnchor anchor) {
  switch (anchor) {
    case TextAnchor::start:
      return "start";
    case TextAnchor::middle:
      return "middle";
    case TextAnchor::end:
      return "end";
  }
  // Reached only by a value outside the enumerators; it gives SVG's own default.
  return "start";
}

void write_line(std::ostringstream& out, const ChartLine& line) {
  out << "<polyline fill=\"none\" stroke=\"" << line.colour << "\" stroke-width=\""
      << number(line.width) << "\" stroke-linejoin=\"round\"";
  if (line.dashed) out << " stroke-dasharray=\"6 4\"";
  out << " points=\"";
  // Empty before the first point only, giving "1.0,2.0 3.0,4.0" without a leading space.
  const char* separator = "";
  for (const auto& [x, y] : line.points) {
    out << separator << number(x) << ',' << number(y);
    separator = " ";
  }
  out << "\"/>\n";
}

void write_rect(std::ostringstream& out, const ChartRect& rect) {
  const ChartBox& box = rect.box;
  // An empty fill has to be spelled "none", because SVG paints a shape without a fill attribute
  // black.
  out << "<rect x=\"" << number(box.left) << "\" y=\"" << number(box.top) << "\" width=\""
      << number(box.right - box.left) << "\" height=\"" << number(box.bottom - box.top)
      << "\" fill=\"" << (rect.fill.empty() ? "none" : rect.fill) << "\" stroke=\""
      << (rect.stroke.empty() ? "none" : rect.stroke) << "\"/>\n";
}

void write_text(std::ostringstream& out, const ChartText& text) {
  out << "<text x=\"" << number(text.x) << "\" y=\"" << number(text.baseline) << "\" font-size=\""
      << number(text.font.size) << "\"";
  if (text.font.bold) out << " font-weight=\"bold\"";
  // Start and black are SVG's defaults, so both attributes are left out when they would change
  // nothing.
  if (text.anchor != TextAnchor::start)
    out << " text-anchor=\"" << anchor_name(text.anchor) << "\"";
  if (text.colour != "#000000") out << " fill=\"" << text.colour << "\"";
  out << ">" << escaped(text.text) << "</text>\n";
}

}  // namespace

std::string chart_svg(const GameChart& chart) {
  const ChartLayout layout = lay_out_chart(chart);
  std::ostringstream out;
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << layout.width << "\" height=\""
      << layout.height << "\" viewBox=\"0 0 " << layout.width << ' ' << layout.height
      << "\" font-family=\"DejaVu Sans, Verdana, Arial, sans-serif\">\n"
      << "<title>" << escaped(chart.title) << "</title>\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  for (const ChartLine& line : layout.lines) write_line(out, line);
  for (const ChartRect& rect : layout.rects) write_rect(out, rect);
  for (const ChartText& text : layout.texts) write_text(out, text);
  for (const ChartHoverBand& band : layout.hover_bands) {
    const ChartBox& box = band.box;
    // The title is what a viewer shows as the tooltip of its group. An unfilled shape normally
    // ignores the pointer inside it, hence pointer-events "all".
    out << "<g><title>" << escaped(band.tooltip) << "</title><rect x=\"" << number(box.left)
        << "\" y=\"" << number(box.top) << "\" width=\"" << number(box.right - box.left)
        << "\" height=\"" << number(box.bottom - box.top)
        << "\" fill=\"none\" stroke=\"none\" pointer-events=\"all\"/></g>\n";
  }
  out << "</svg>\n";
  return out.str();
}

}  // namespace td
