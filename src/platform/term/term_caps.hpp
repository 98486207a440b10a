// SPDX-License-Identifier: GPL-3.0-or-later
// What the terminal can show: how many colours (from its terminfo
// description and the COLORTERM and TERM conventions, and from its own
// answers where those claim few), whether it draws pixels (from its answers
// to the frontend's questions) and which characters its font draws whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace td {

enum class ColourDepth { ansi8, ansi16, indexed256, truecolor };

// The terminal as its environment and its terminfo entry describe it.
struct TermDescription {
  std::string term;       // TERM
  std::string colorterm;  // COLORTERM
  bool terminfo_found = false;
  int terminfo_colours = -1;  // the entry's "colors"; -1 when it has none
  bool terminfo_rgb = false;  // the entry's "RGB" flag, or "setrgbf" given
  bool utf8 = true;           // the locale's characters are UTF-8
};

// The description of the terminal this process runs in: TERM and COLORTERM
// from the environment, the rest from terminfo where the program was built
// with it.
TermDescription describe_terminal();

// 24-bit when COLORTERM says so or the entry has RGB; otherwise as many as
// the entry's colours (256, 16 or 8), or by TERM's name when there is no
// entry (*-direct, *-256color, *-16color, linux, ...). A terminal that
// claims fewer than 8 colours gets 8: every colour terminal has those.
ColourDepth colour_depth(const TermDescription& description);
const char* colour_depth_name(ColourDepth depth);

// Whether a locale's name (LC_ALL, else LC_CTYPE, else LANG, as setlocale
// reads them) names UTF-8 as its characters: "C.UTF-8", "en_GB.utf8" do;
// "C", "POSIX", "de_DE.ISO-8859-1", "" (the C locale) do not.
bool locale_is_utf8(std::string_view name);

enum class Graphics { automatic, sixel, kitty, blocks };

// The name on the command line: "auto", "sixel", "kitty", "blocks".
std::optional<Graphics> graphics_by_name(std::string_view name);
const char* graphics_name(Graphics graphics);

// The size of a character cell in the terminal's pixels.
struct CellPixels {
  int width = 0;
  int height = 0;
  bool known() const { return width > 0 && height > 0; }
  bool operator==(const CellPixels&) const = default;
};

// What the terminal said of its colours, where it was asked.
struct ColourAnswers {
  int colours = -1;  // its "colors" capability (XTGETTCAP); -1 when not told
  bool rgb = false;  // it names "RGB", "Tc" or "setrgbf" (XTGETTCAP)
  // Asked for the colours it writes in (DECRQSS of SGR) after a 24-bit
  // foreground was set, it echoed that colour.
  bool direct_sgr = false;
  bool operator==(const ColourAnswers&) const = default;
};

// What the terminal answered to the questions the frontend asks when it
// starts: primary device attributes (every terminal answers them, so their
// answer ends the wait), the kitty graphics query, the cell size and, where
// asked, its colours.
struct ProbeAnswers {
  bool device_attributes = false;  // the answer to the primary device attributes came
  bool sixel = false;              // ... and names sixel graphics (attribute 4)
  bool kitty = false;              // the kitty graphics query was answered OK
  CellPixels cell;                 // from CSI 16 t
  ColourAnswers colours;
  std::string typed;  // everything else: keys typed meanwhile
};

// The questions, in one write; the device attributes come last, so that
// their answer comes after all the others. With ask_colours, the colour
// questions too (XTGETTCAP of "colors", "RGB", "Tc" and "setrgbf"; a 24-bit
// foreground set, asked back with DECRQSS and reset).
std::string probe_questions(bool ask_colours = false);
// Reads the answers out of the bytes that came (all that came so far).
ProbeAnswers read_probe_answers(std::string_view bytes);

// The richest colours that the description or the answers confirm: 24-bit
// where the terminal echoed a 24-bit colour, names RGB (or Tc, setrgbf), or
// answered the kitty graphics query (kitty's protocol comes with 24-bit
// colour); 256 or 16 where its "colors" says so; never fewer than described.
ColourDepth confirmed_colour_depth(ColourDepth described, const ProbeAnswers& answers);

// Which pixels the frontend draws with: the one asked for where the
// terminal answers for it, or with "auto" the kitty protocol where it
// answered, sixel where the device attributes name it, blocks elsewhere.
// Pixels need the cell size; without it, and where the terminal does not
// answer for what was asked for (tmux, say), blocks, and why in one line.
struct GraphicsChoice {
  Graphics graphics = Graphics::blocks;
  std::string note;  // empty unless something asked for could not be had
};
GraphicsChoice choose_graphics(Graphics requested, const ProbeAnswers& answers, CellPixels cell);

// The characters that draw the picture cells (where they are not pixels),
// each set with those before it but for eighths: spaces in their colours;
// ASCII characters; half blocks; quadrants; sextants; every block element
// (halves, quadrants and the eighths). "auto" takes the quadrants, which
// common monospace fonts draw whole, and the sextants where the terminal
// draws them itself (kitty).
enum class TermSymbols { automatic, spaces, ascii, halves, quadrants, sextants, eighths };

// The name on the command line: "auto", "spaces", "ascii", "halves",
// "quadrants", "sextants", "eighths".
std::optional<TermSymbols> symbols_by_name(std::string_view name);
const char* symbols_name(TermSymbols symbols);

// The symbols to draw with: those asked for, or for "auto" the terminal's
// own; where the locale is not UTF-8 nothing above ASCII (spaces, or ASCII
// where asked for), and why in one line when block symbols were asked for.
struct SymbolChoice {
  TermSymbols symbols = TermSymbols::quadrants;
  std::string note;  // empty unless something asked for could not be had
};
SymbolChoice choose_symbols(TermSymbols requested, bool utf8, bool draws_sextants);

}  // namespace td
