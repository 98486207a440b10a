// SPDX-License-Identifier: GPL-3.0-or-later
#include "saves/chart_text.hpp"

namespace td {
namespace {

constexpr std::string_view ellipsis = "\u2026";

// The widest a character is in any of the fonts, in ems: the narrow ones,
// the wide ones, the other capitals, and the rest (lower case, digits).
double character_width(unsigned char c, bool bold) {
  constexpr std::string_view narrow = " !'(),./:;I[]fijlrt|";
  constexpr std::string_view wide = "%&@MWmw";
  double em = 0.66;
  if (c >= 0x80) {
    em = (c & 0xC0) == 0x80 ? 0.0 : 1.0;  // a whole character for its first byte
  } else if (narrow.find(static_cast<char>(c)) != std::string_view::npos) {
    em = 0.45;
  } else if (wide.find(static_cast<char>(c)) != std::string_view::npos) {
    em = 1.0;
  } else if (c >= 'A' && c <= 'Z') {
    em = 0.8;
  }
  return bold ? em * 1.12 : em;
}

// Where the text may be cut: never inside a character of several bytes.
std::size_t character_start_before(std::string_view text, std::size_t at) {
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

}  // namespace

double text_width(std::string_view text, const ChartFont& font) {
  double ems = 0;
  for (const char c : text) ems += character_width(static_cast<unsigned char>(c), font.bold);
  return ems * font.size;
}

std::string fitted_text(std::string_view text, const ChartFont& font, double width) {
  if (text_width(text, font) <= width) return std::string(text);
  for (std::size_t length = character_start_before(text, text.size() - 1); length > 0;
       length = character_start_before(text, length - 1)) {
    std::string cut(text.substr(0, length));
    cut.erase(cut.find_last_not_of(' ') + 1);
    cut += ellipsis;
    if (text_width(cut, font) <= width) return cut;
  }
  return std::string(ellipsis);
}

std::vector<std::string> wrapped_text(std::string_view text, const ChartFont& font, double width,
                                      int max_lines) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t space = std::min(text.find(' ', at), text.size());
    const std::string_view word = text.substr(at, space - at);
    const std::string longer = line.empty() ? std::string(word) : line + ' ' + std::string(word);
    if (line.empty() || text_width(longer, font) <= width) {
      line = longer;
    } else {
      lines.push_back(line);
      line = std::string(word);
    }
    at = space + 1;
    if (static_cast<int>(lines.size()) == max_lines - 1 && !line.empty()) {
      // The last line takes the rest, cut short when it does not fit.
      if (at < text.size()) line += ' ' + std::string(text.substr(at));
      lines.push_back(fitted_text(line, font, width));
      return lines;
    }
  }
  if (!line.empty()) lines.push_back(fitted_text(line, font, width));
  for (std::string& each : lines) each = fitted_text(each, font, width);
  return lines;
}

}  // namespace td
