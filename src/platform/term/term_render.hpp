// SPDX-License-Identifier: GPL-3.0-or-later
// Turning a page of 640 x 350 pixels into the 80 x 25 character cells of a
// terminal, and a terminal's picture of one frame into the next with as few
// bytes as it takes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/video_pages.hpp"
#include "platform/term/term_caps.hpp"
#include "screen/text_grid.hpp"

namespace td {

constexpr int term_rows = 25;
constexpr int term_cols = 80;
constexpr int term_cells = term_rows * term_cols;

// One character cell as the terminal shows it: a character (text, a space
// or a block element) in a foreground colour on a background colour, both
// as RGB.
struct TermCell {
  char32_t symbol = U' ';
  std::uint32_t foreground = ega_palette[7];
  std::uint32_t background = ega_palette[0];
  bool operator==(const TermCell&) const = default;
};

using TermFrame = std::array<TermCell, term_cells>;
template <typename T>
using CellMap = std::array<T, term_cells>;

// The block elements by their pattern of quadrants: bit 0 upper left,
// bit 1 upper right, bit 2 lower left, bit 3 lower right set where the
// cell shows its foreground colour.
char32_t block_symbol(int pattern);

using CellColours = std::array<std::uint8_t, cell_width * cell_height>;

// The best two-colour quadrant block for the pixels of one cell, as colour
// indices in rows of 8: the pair of colours (of all 16) and the quadrants of
// each that come nearest to the pixels' colours, by squared RGB distance.
// The upper left quadrant is always the background, so that a cell of one
// colour is a space on that colour. With halves only the half blocks are
// taken, with spaces (or ASCII) only a space in the colour nearest them all.
TermCell block_cell(const CellColours& pixels, TermSymbols symbols = TermSymbols::quadrants);

// How the picture cells become characters.
enum class BlockStyle {
  quadrants,  // block_cell: the hand-written chooser
  chafa,      // libchafa's symbols and colours (where the program is built with it)
};
bool chafa_built_in();

// What the renderer knows of each cell of the page.
struct CellView {
  bool text = false;             // the cell reads as a character of the font
  bool uniform = false;          // all its pixels have one colour
  std::uint8_t main_colour = 0;  // the colour that most of its pixels (but a glyph's) have
  // Text whose other pixels are not all the main colour (a bar's edge under
  // it): a character cell shows only the main colour there, pixels all.
  bool on_picture = false;
  // Not text, and all but an eighth of its pixels or less the main colour
  // (a bar's edge): beside text a space in that colour.
  bool nearly_plain = false;
};

class TermRenderer {
 public:
  // With chafa, its symbols in the colours of a terminal of that depth;
  // the hand-written chooser draws quadrants at most (spaces, halves or
  // quadrants).
  explicit TermRenderer(BlockStyle style = BlockStyle::quadrants,
                        ColourDepth depth = ColourDepth::truecolor,
                        TermSymbols symbols = TermSymbols::quadrants);
  ~TermRenderer();
  TermRenderer(const TermRenderer&) = delete;
  TermRenderer& operator=(const TermRenderer&) = delete;

  // The cell at (row, col) of the page with quadrant blocks: text as its
  // character in its glyph's colour on the colour that most of the cell's
  // other pixels have; anything else as its best block.
  TermCell render_cell(const VideoPage& page, int row, int col) const;
  // The whole page; only cells whose pixels changed since the last call
  // are looked at again (all of them after forget()). Nothing but spaces
  // stands beside text: in a row that holds text, a nearly plain cell is a
  // space in its main colour, never a symbol for the edge of a bar.
  const TermFrame& render(const VideoPage& page);
  // After render(): what each cell is, and which cells' pixels changed in
  // that call.
  const CellMap<CellView>& views() const { return views_; }
  const CellMap<bool>& changed() const { return changed_; }
  void forget() { seen_valid_ = false; }

 private:
  using CellBytes = std::array<std::uint8_t, 4 * cell_height>;
  static CellBytes cell_bytes(const VideoPage& page, int row, int col);
  CellView view_cell(const VideoPage& page, int row, int col, CellColours& pixels,
                     TermCell& text) const;
  void put_spaces_beside_text();

  struct Chafa;
  BlockStyle style_;
  TermSymbols symbols_;
  std::unique_ptr<Chafa> chafa_;
  TextGridReader reader_;
  TermFrame frame_{};
  TermFrame drawn_{};  // each cell as its pixels alone would draw it
  CellMap<CellView> views_{};
  CellMap<bool> changed_{};
  std::array<CellBytes, term_cells> seen_{};
  bool seen_valid_ = false;
};

// The SGR parameters that select a colour as foreground or background:
// exact in 24-bit, the nearest of the 256-colour cube and grey ramp, or
// the nearest EGA colour as one of the 16 ANSI colours; with 8, a bright
// foreground is the dark one in bold, and a bright background the nearest
// dark one.
std::string colour_parameters(std::uint32_t rgb, bool background, ColourDepth depth);
// The ANSI colour (0-7, plus 8 for the bright ones) nearest an EGA colour.
int ansi_colour(std::uint8_t ega);
// The EGA colour nearest an RGB colour.
std::uint8_t nearest_ega(std::uint32_t rgb);
// The dark EGA colour (0-7) nearest an EGA colour in hue: its own dark
// form (dark grey's is black, yellow's brown).
std::uint8_t nearest_dark(std::uint8_t ega);
// The colour of the 256 (16 to 255: the cube and the greys) nearest an RGB colour.
int nearest_256(std::uint32_t rgb);

// Keeps the frame that the terminal shows and writes what differs.
class FrameWriter {
 public:
  explicit FrameWriter(ColourDepth depth) : depth_(depth) {}

  // The bytes that turn the terminal's picture into next, rows first_row
  // to the last, with the frame's cell (first_row, 0) at the terminal's
  // (top, left), counted from 0.
  std::string update(const TermFrame& next, int top, int left, int first_row = 0);
  // The terminal's picture is gone (cleared or resized, colours reset):
  // the next update draws every cell and sets its colours afresh.
  void forget() { valid_ = false; }
  ColourDepth depth() const { return depth_; }

 private:
  ColourDepth depth_;
  TermFrame shown_{};
  bool valid_ = false;
  // The colours the terminal writes in, kept from one update to the next.
  std::uint64_t fg_ = ~0ull;
  std::uint64_t bg_ = ~0ull;
};

// A character as UTF-8.
void append_utf8(std::string& out, char32_t symbol);

}  // namespace td
