// Turning a page of 640 x 350 pixels into the 80 x 25 character cells of a
// terminal, and a terminal's picture of one frame into the next with as few
// bytes as it takes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/video_pages.hpp"
#include "screen/text_grid.hpp"

namespace td {

constexpr int term_rows = 25;
constexpr int term_cols = 80;

// One character cell as the terminal shows it: a character (text, a space
// or a block element) in a foreground colour on a background colour, both
// EGA colour indices.
struct TermCell {
  char32_t symbol = U' ';
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
  bool operator==(const TermCell&) const = default;
};

using TermFrame = std::array<TermCell, term_rows * term_cols>;

// The block elements by their pattern of quadrants: bit 0 upper left,
// bit 1 upper right, bit 2 lower left, bit 3 lower right set where the
// cell shows its foreground colour.
char32_t block_symbol(int pattern);

// The best two-colour block for the pixels of one cell, as colour indices
// in rows of 8: the pair of colours (of all 16) and the quadrants of each
// that come nearest to the pixels' colours, by squared RGB distance. The upper left quadrant is
// always the background, so that a cell of one colour is a space on that colour.
TermCell block_cell(const std::array<std::uint8_t, 8 * 14>& pixels);

class TermRenderer {
 public:
  // The cell at (row, col) of the page: text as its character in its
  // glyph's colour on the colour that most of the cell's other pixels have;
  // anything else as its best block.
  TermCell render_cell(const VideoPage& page, int row, int col) const;
  // The whole page; only cells whose pixels changed since the last call
  // are looked at again.
  const TermFrame& render(const VideoPage& page);

 private:
  using CellBytes = std::array<std::uint8_t, 4 * 14>;
  static CellBytes cell_bytes(const VideoPage& page, int row, int col);

  TextGridReader reader_;
  TermFrame frame_{};
  std::array<CellBytes, term_rows * term_cols> seen_{};
  bool seen_valid_ = false;
};

enum class ColourDepth { ansi16, truecolor };

// The SGR parameters that select an EGA colour as foreground or background.
std::string colour_parameters(std::uint8_t colour, bool background, ColourDepth depth);
// The ANSI colour (0-7, plus 8 for the bright ones) nearest an EGA colour.
int ansi_colour(std::uint8_t ega);

// Keeps the frame that the terminal shows and writes what differs.
class FrameWriter {
 public:
  explicit FrameWriter(ColourDepth depth) : depth_(depth) {}

  // The bytes that turn the terminal's picture into next, with the frame's
  // top left cell at (top, left), counted from 0.
  std::string update(const TermFrame& next, int top, int left);
  // The terminal's picture is gone (cleared or resized, colours reset):
  // the next update draws every cell and sets its colours afresh.
  void forget() { valid_ = false; }

 private:
  ColourDepth depth_;
  TermFrame shown_{};
  bool valid_ = false;
  // The colours the terminal writes in, kept from one update to the next.
  int fg_ = -1;
  int bg_ = -1;
};

// A character as UTF-8.
void append_utf8(std::string& out, char32_t symbol);

}  // namespace td
