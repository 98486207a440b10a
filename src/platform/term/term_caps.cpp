// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/term/term_caps.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <vector>

namespace td {
namespace {

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}
// No length check is needed here, since substr() clips its count to the text. In ends_with() the
// start position is a subtraction that would wrap round for a shorter text.
bool starts_with(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

// The numbers of a control sequence's parameters, "62;4;22" as 62, 4, 22.
std::vector<int> numbers_of(std::string_view parameters) {
  std::vector<int> numbers;
  while (true) {
    const std::size_t end = std::min(parameters.find(';'), parameters.size());
    // A part that is empty or not wholly a number stays in the list as -1, so the later ones keep
    // their positions: "6;;20" gives 6, -1, 20. An empty text gives a single -1.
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

// The capabilities asked for with XTGETTCAP, one question each (a terminal
// may stop answering a list at the first it does not know).
constexpr std::array<std::string_view, 4> colour_capabilities = {"colors", "RGB", "Tc", "setrgbf"};
// The 24-bit foreground set and asked back (DECRQSS of SGR), then reset: a
// terminal that keeps 24-bit colours echoes it, one that does not echoes
// the nearest of its own or nothing.
constexpr std::string_view direct_colour_question = "\x1b[38:2::1:2:3m\x1bP$qm\x1b\\\x1b[0m";

std::string hex_of(std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (const char c : text) {
    // Without the cast, a character above 0x7F could be negative and index before the digits. The
    // high half comes first, so "RGB" becomes 524742.
    const auto byte = static_cast<unsigned char>(c);
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return hex;
}

// Two hexadecimal digits a byte, as XTGETTCAP names and answers; nullopt
// where the text is not that.
std::optional<std::string> text_of_hex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string text;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int byte = 0;
    const auto [ptr, error] = std::from_chars(hex.data() + i, hex.data() + i + 2, byte, 16);
    // The end pointer is checked as well, because from_chars() accepts a single digit: "4G" would
    // otherwise pass as 4.
    if (error != std::errc() || ptr != hex.data() + i + 2) return std::nullopt;
    text += static_cast<char>(byte);
  }
  return text;
}

// An XTGETTCAP answer's body after "1+r": NAME=VALUE entries in hex,
// separated by semicolons.
void read_capabilities(std::string_view entries, ColourAnswers& colours) {
  while (!entries.empty()) {
    const std::size_t end = std::min(entries.find(';'), entries.size());
    const std::string_view entry = entries.substr(0, end);
    // The last entry has no semicolon after it, so the step is held to what is left; removing more
    // than the view holds is undefined.
    entries.remove_prefix(std::min(end + 1, entries.size()));
    const std::size_t equals = entry.find('=');
    // Without an equals sign substr() takes the entire entry, so a capability answered by name
    // alone still counts. A name that is not hex skips just its own entry.
    const std::optional<std::string> name = text_of_hex(entry.substr(0, equals));
    if (!name) continue;
    // Being named in a successful answer is enough for these three; their values are not looked
    // at. For "colors" the value matters: 636F6C6F7273=323536 reads as 256.
    if (*name == "RGB" || *name == "Tc" || *name == "setrgbf") colours.rgb = true;
    if (*name == "colors" && equals != std::string_view::npos) {
      const std::optional<std::string> value = text_of_hex(entry.substr(equals + 1));
      int number = -1;
      if (value &&
          std::from_chars(value->data(), value->data() + value->size(), number).ec == std::errc()) {
        colours.colours = number;
      }
    }
  }
}

// A DECRQSS answer's body after "1$r": the SGR parameters the terminal writes
// in, which echo the 24-bit colour set where it keeps such colours
// ("38:2::1:2:3", "38:2:1:2:3", "38;2;1;2;3"), after a reset or not.
bool echoes_direct_colour(std::string_view sgr) {
  // The closing m has to be there and is cut off before the split, as it would otherwise cling to
  // the last parameter and spoil the comparison.
  if (sgr.empty() || sgr.back() != 'm') return false;
  sgr.remove_suffix(1);
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t end = std::min(sgr.find(';'), sgr.size());
    parts.push_back(sgr.substr(0, end));
    if (end == sgr.size()) break;
    sgr.remove_prefix(end + 1);
  }
  constexpr std::array<std::string_view, 5> semicolon_form = {"38", "2", "1", "2", "3"};
  // The colour may start at any parameter, so "0;38;2;1;2;3" matches from the second one. The
  // length test comes before std::equal(), which would otherwise read past the end of the parts.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] == "38:2::1:2:3" || parts[i] == "38:2:1:2:3") return true;
    if (i + semicolon_form.size() <= parts.size() &&
        std::equal(semicolon_form.begin(), semicolon_form.end(),
                   parts.begin() + static_cast<std::ptrdiff_t>(i))) {
      return true;
    }
  }
  return false;
}

// What a device control string's answer says (the body between Esc P and
// the string terminator).
void read_device_control_answer(std::string_view body, ColourAnswers& colours) {
  // The leading 1 marks a request the terminal accepted. A body that begins otherwise changes
  // nothing in the colours.
  if (starts_with(body, "1+r")) read_capabilities(body.substr(3), colours);
  if (starts_with(body, "1$r") && echoes_direct_colour(body.substr(3))) colours.direct_sgr = true;
}

}  // namespace

// The sources are tried in order: COLORTERM's two known values, then the terminfo entry, then the
// terminal's name. An entry that was found settles the matter even when it tells few colours, so
// the name counts just where there is no entry.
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
  // Compares with graphics_name(), so both directions share one spelling. A new kind has to be
  // added to this list as well as to the switch, or its name is not recognised.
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

// The device attributes are asked last because a terminal answers in the order asked: once their
// answer is in, the earlier questions have been answered or passed over.
std::string probe_questions(bool ask_colours) {
  // The cell size, the kitty query, the colours where asked, then the
  // device attributes.
  std::string questions = std::string("\x1b[16t") + std::string(kitty_query);
  if (ask_colours) {
    for (const std::string_view name : colour_capabilities) {
      // Each name goes in hex in a control string of its own, so RGB is asked as Esc P +q524742
      // Esc \.
      questions += "\x1bP+q" + hex_of(name) + "\x1b\\";
    }
    questions += direct_colour_question;
  }
  return questions + "\x1b[c";
}

// Walks the bytes once, taking out the answers it knows. Other bytes, such as keys pressed while
// the terminal was replying, are collected in order in typed, apart from strings opened by Esc _,
// Esc P or Esc ], which are consumed whether understood or not.
ProbeAnswers read_probe_answers(std::string_view bytes) {
  ProbeAnswers answers;
  std::size_t i = 0;
  while (i < bytes.size()) {
    // An Esc as the very last byte has nothing after it to tell its kind, so it counts as a typed
    // key.
    if (bytes[i] != '\x1b' || i + 1 >= bytes.size()) {
      answers.typed += bytes[i++];
      continue;
    }
    const char kind = bytes[i + 1];
    if (kind == '[') {
      // A control sequence: parameters, then its final byte.
      std::size_t end = i + 2;
      while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
      // No final byte arrived, so the rest is kept as typed, Esc included, and the reading ends.
      if (end >= bytes.size()) {
        answers.typed += bytes.substr(i);
        break;
      }
      const std::string_view parameters = bytes.substr(i + 2, end - i - 2);
      const char final = bytes[end];
      if (final == 'c' && starts_with(parameters, "?")) {
        answers.device_attributes = true;
        // The question mark is dropped before the split, as it would make the first parameter
        // unreadable. "?62;4;22" gives 62, 4, 22, and the 4 says sixel.
        for (const int n : numbers_of(parameters.substr(1))) {
          if (n == 4) answers.sixel = true;
        }
      } else if (final == 't' && starts_with(parameters, "6;")) {
        const std::vector<int> n = numbers_of(parameters);
        // The answer gives the height before the width, so "6;20;10" is stored as {10, 20}. Sizes
        // outside 1 to 999 leave the cell as it was, and the answer is not passed on as typed.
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
      // Stays npos until a terminator is found, which is how a string cut off by the end of the
      // bytes is told from a finished one.
      std::size_t after = std::string_view::npos;
      for (; end < bytes.size(); ++end) {
        if (bytes[end] == '\x07') {
          after = end + 1;
          break;
        }
        // An Esc without a backslash after it does not end the string but stays in its body.
        if (bytes[end] == '\x1b' && end + 1 < bytes.size() && bytes[end + 1] == '\\') {
          after = end + 2;
          break;
        }
      }
      const std::string_view body = bytes.substr(i + 2, end - i - 2);
      // The id has to be the one sent in kitty_query. A reply with an error message in place of OK
      // sets kitty to false.
      if (kind == '_' && starts_with(body, "Gi=31;")) answers.kitty = body == "Gi=31;OK";
      if (after == std::string_view::npos) break;  // cut off: not read
      if (kind == 'P') read_device_control_answer(body, answers.colours);
      i = after;
      continue;
    }
    // Esc before another character, as Alt with a letter sends, adds just the Esc here. The next
    // turn of the loop looks at the following byte afresh, so an Esc there can still open an
    // answer.
    answers.typed += bytes[i++];
  }
  return answers;
}

GraphicsChoice choose_graphics(Graphics requested, const ProbeAnswers& answers, CellPixels cell) {
  GraphicsChoice choice;
  // Blocks that were asked for need no note; a note is written where the result falls short of a
  // request or of what the terminal answered.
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
  // Checked before the answer to the request, so when both are lacking the note speaks of the cell
  // size.
  if (!cell.known()) {
    choice.note = std::string(
                      "the terminal tells no cell size in pixels, so its pictures are "
                      "blocks instead of ") +
                  graphics_name(wanted) + " (it answers no CSI 16 t and reports no pixel size)";
    return choice;
  }
  // This can fail just for a kind requested by name, since the automatic choice has already gone
  // by the answers.
  const bool answered = wanted == Graphics::kitty ? answers.kitty : answers.sixel;
  if (!answered) {
    choice.note = std::string("the terminal does not answer that it shows ") +
                  graphics_name(wanted) +
                  " images (a terminal inside tmux or screen does not), so its pictures are "
                  "blocks";
    return choice;
  }
  choice.graphics = wanted;
  return choice;
}

ColourDepth confirmed_colour_depth(ColourDepth described, const ProbeAnswers& answers) {
  const ColourAnswers& told = answers.colours;
  ColourDepth confirmed = ColourDepth::ansi8;
  // Any one of these signs is enough, and a terminal that shows kitty images is taken to have
  // 24-bit colour too. 1 << 24 is 16777216, the number of 24-bit colours.
  if (told.direct_sgr || told.rgb || told.colours >= (1 << 24) || answers.kitty) {
    confirmed = ColourDepth::truecolor;
  } else if (told.colours >= 256) {
    confirmed = ColourDepth::indexed256;
  } else if (told.colours >= 16) {
    confirmed = ColourDepth::ansi16;
  }
  // The answers can raise the described depth but not lower it, so silence costs nothing.
  // Described as 16 colours and answering 256, a terminal gets 256. The comparison is by
  // enumerator value, so ColourDepth has to run from fewest colours to most.
  return std::max(described, confirmed);
}

bool locale_is_utf8(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  std::string codeset;
  // Takes what lies between the dot and any @ modifier: "de_DE.UTF-8@euro" gives "UTF-8". Without
  // an @ the count is huge and substr() clips it to the end of the name.
  for (const char c : name.substr(dot + 1, name.find('@') - dot - 1)) {
    // Dropping hyphens and underscores and lowering the case makes "UTF-8", "utf8" and "Utf_8"
    // compare equal.
    if (c != '-' && c != '_')
      codeset += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return codeset == "utf8";
}

std::optional<TermSymbols> symbols_by_name(std::string_view name) {
  // As with the graphics names, a new set of symbols must be listed here too before its name can
  // be found.
  for (const TermSymbols s :
       {TermSymbols::automatic, TermSymbols::spaces, TermSymbols::ascii, TermSymbols::halves,
        TermSymbols::quadrants, TermSymbols::sextants, TermSymbols::eighths}) {
    if (name == symbols_name(s)) return s;
  }
  return std::nullopt;
}

const char* symbols_name(TermSymbols symbols) {
  switch (symbols) {
    case TermSymbols::automatic:
      return "auto";
    case TermSymbols::spaces:
      return "spaces";
    case TermSymbols::ascii:
      return "ascii";
    case TermSymbols::halves:
      return "halves";
    case TermSymbols::quadrants:
      return "quadrants";
    case TermSymbols::sextants:
      return "sextants";
    case TermSymbols::eighths:
      return "eighths";
  }
  return "";
}

SymbolChoice choose_symbols(TermSymbols requested, bool utf8, bool draws_sextants) {
  SymbolChoice choice;
  if (requested == TermSymbols::automatic) {
    // The encoding decides first: without UTF-8 the choice is spaces, whatever draws_sextants
    // says. No note is written, as nothing particular was asked for.
    choice.symbols = !utf8            ? TermSymbols::spaces
                     : draws_sextants ? TermSymbols::sextants
                                      : TermSymbols::quadrants;
    return choice;
  }
  choice.symbols = requested;
  // Spaces and ASCII work in any locale, so they are kept. A set asked for by name is not checked
  // against draws_sextants, so sextants stay sextants in a UTF-8 locale.
  if (!utf8 && requested != TermSymbols::spaces && requested != TermSymbols::ascii) {
    choice.symbols = TermSymbols::spaces;
    choice.note = std::string(
                      "the locale's characters are not UTF-8, so the pictures are "
                      "coloured spaces instead of ") +
                  symbols_name(requested) + " (LC_ALL, LC_CTYPE or LANG name the locale)";
  }
  return choice;
}

}  // namespace td
