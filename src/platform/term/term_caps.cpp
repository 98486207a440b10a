#include "platform/term/term_caps.hpp"

#include <charconv>
#include <cstdlib>
#include <vector>

namespace td {
namespace {

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}
bool starts_with(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

// The numbers of a control sequence's parameters, "62;4;22" as 62, 4, 22.
std::vector<int> numbers_of(std::string_view parameters) {
  std::vector<int> numbers;
  while (true) {
    const std::size_t end = std::min(parameters.find(';'), parameters.size());
    int number = -1;
    const std::string_view part = parameters.substr(0, end);
    const auto [ptr, error] = std::from_chars(part.data(), part.data() + part.size(), number);
    if (error != std::errc() || ptr != part.data() + part.size()) number = -1;
    numbers.push_back(number);
    if (end == parameters.size()) break;
    parameters.remove_prefix(end + 1);
  }
  return numbers;
}

// The kitty graphics query: a one-pixel image of id 31, to be checked and
// not kept (a=q).
constexpr std::string_view kitty_query = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";

}  // namespace

ColourDepth colour_depth(const TermDescription& d) {
  if (d.colorterm == "truecolor" || d.colorterm == "24bit") return ColourDepth::truecolor;
  if (d.terminfo_found) {
    if (d.terminfo_rgb || d.terminfo_colours >= (1 << 24)) return ColourDepth::truecolor;
    if (d.terminfo_colours >= 256) return ColourDepth::indexed256;
    if (d.terminfo_colours >= 16) return ColourDepth::ansi16;
    return ColourDepth::ansi8;
  }
  const std::string_view term = d.term;
  if (ends_with(term, "-direct")) return ColourDepth::truecolor;
  if (ends_with(term, "-256color")) return ColourDepth::indexed256;
  if (ends_with(term, "-16color")) return ColourDepth::ansi16;
  if (term == "linux" || starts_with(term, "vt") || term == "ansi" || term == "cons25" ||
      term == "dumb" || term.empty()) {
    return ColourDepth::ansi8;
  }
  // xterm, rxvt, screen, tmux and their kin without an entry to ask.
  return ColourDepth::ansi16;
}

const char* colour_depth_name(ColourDepth depth) {
  switch (depth) {
    case ColourDepth::ansi8:
      return "8 colours";
    case ColourDepth::ansi16:
      return "16 colours";
    case ColourDepth::indexed256:
      return "256 colours";
    case ColourDepth::truecolor:
      return "24-bit colour";
  }
  return "";
}

std::optional<Graphics> graphics_by_name(std::string_view name) {
  for (const Graphics g :
       {Graphics::automatic, Graphics::sixel, Graphics::kitty, Graphics::blocks}) {
    if (name == graphics_name(g)) return g;
  }
  return std::nullopt;
}

const char* graphics_name(Graphics graphics) {
  switch (graphics) {
    case Graphics::automatic:
      return "auto";
    case Graphics::sixel:
      return "sixel";
    case Graphics::kitty:
      return "kitty";
    case Graphics::blocks:
      return "blocks";
  }
  return "";
}

std::string probe_questions() {
  // The cell size, the kitty query, then the device attributes.
  return std::string("\x1b[16t") + std::string(kitty_query) + "\x1b[c";
}

ProbeAnswers read_probe_answers(std::string_view bytes) {
  ProbeAnswers answers;
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] != '\x1b' || i + 1 >= bytes.size()) {
      answers.typed += bytes[i++];
      continue;
    }
    const char kind = bytes[i + 1];
    if (kind == '[') {
      // A control sequence: parameters, then its final byte.
      std::size_t end = i + 2;
      while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
      if (end >= bytes.size()) {
        answers.typed += bytes.substr(i);
        break;
      }
      const std::string_view parameters = bytes.substr(i + 2, end - i - 2);
      const char final = bytes[end];
      if (final == 'c' && starts_with(parameters, "?")) {
        answers.device_attributes = true;
        for (const int n : numbers_of(parameters.substr(1))) {
          if (n == 4) answers.sixel = true;
        }
      } else if (final == 't' && starts_with(parameters, "6;")) {
        const std::vector<int> n = numbers_of(parameters);
        if (n.size() == 3 && n[1] > 0 && n[2] > 0 && n[1] < 1000 && n[2] < 1000) {
          answers.cell = {n[2], n[1]};
        }
      } else {
        answers.typed += bytes.substr(i, end + 1 - i);  // a key, as typed
      }
      i = end + 1;
      continue;
    }
    if (kind == '_' || kind == 'P' || kind == ']') {
      // A string, up to Esc \ or BEL.
      std::size_t end = i + 2;
      std::size_t after = std::string_view::npos;
      for (; end < bytes.size(); ++end) {
        if (bytes[end] == '\x07') {
          after = end + 1;
          break;
        }
        if (bytes[end] == '\x1b' && end + 1 < bytes.size() && bytes[end + 1] == '\\') {
          after = end + 2;
          break;
        }
      }
      const std::string_view body = bytes.substr(i + 2, end - i - 2);
      if (kind == '_' && starts_with(body, "Gi=31;")) answers.kitty = body == "Gi=31;OK";
      if (after == std::string_view::npos) break;
      i = after;
      continue;
    }
    answers.typed += bytes[i++];
  }
  return answers;
}

GraphicsChoice choose_graphics(Graphics requested, const ProbeAnswers& answers, CellPixels cell) {
  GraphicsChoice choice;
  if (requested == Graphics::blocks) return choice;
  Graphics wanted = requested;
  if (requested == Graphics::automatic) {
    if (answers.kitty) {
      wanted = Graphics::kitty;
    } else if (answers.sixel) {
      wanted = Graphics::sixel;
    } else {
      return choice;  // a terminal of characters: blocks, as expected
    }
  }
  if (!cell.known()) {
    choice.note = std::string(
                      "the terminal tells no cell size in pixels, so its pictures are "
                      "blocks instead of ") +
                  graphics_name(wanted) + " (it answers no CSI 16 t and reports no pixel size)";
    return choice;
  }
  choice.graphics = wanted;
  return choice;
}

}  // namespace td
