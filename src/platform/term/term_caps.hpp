// What the terminal can show: how many colours (from its terminfo
// description and the COLORTERM and TERM conventions) and whether it draws
// pixels (from its answers to the frontend's questions).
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

// What the terminal answered to the questions the frontend asks when it
// starts: primary device attributes (every terminal answers them, so their
// answer ends the wait), the kitty graphics query and the cell size.
struct ProbeAnswers {
  bool device_attributes = false;  // the answer to the primary device attributes came
  bool sixel = false;              // ... and names sixel graphics (attribute 4)
  bool kitty = false;              // the kitty graphics query was answered OK
  CellPixels cell;                 // from CSI 16 t
  std::string typed;               // everything else: keys typed meanwhile
};

// The questions, in one write; the device attributes come last, so that
// their answer comes after all the others.
std::string probe_questions();
// Reads the answers out of the bytes that came (all that came so far).
ProbeAnswers read_probe_answers(std::string_view bytes);

// Which pixels the frontend draws with: the one asked for, or with
// "auto" the kitty protocol where it answered, sixel where the device
// attributes name it, blocks elsewhere. Pixels need the cell size; without
// it (and where the terminal cannot show what was asked for) blocks, and
// why in one line.
struct GraphicsChoice {
  Graphics graphics = Graphics::blocks;
  std::string note;  // empty unless something asked for could not be had
};
GraphicsChoice choose_graphics(Graphics requested, const ProbeAnswers& answers, CellPixels cell);

}  // namespace td
