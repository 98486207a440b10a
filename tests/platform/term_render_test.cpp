// SPDX-License-Identifier: GPL-3.0-or-later
// The page as terminal cells: text as characters in their colours, the rest
// as two-colour blocks; and the bytes that bring a terminal from one frame
// to the next.
#include "platform/term/term_render.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "screen/font.hpp"

namespace td {
namespace {

using CellPixels = std::array<std::uint8_t, 8 * 14>;

// Gives a palette entry as 0xRRGGBB. The index must be 0 to 15, as the cast would turn a negative
// one into a huge subscript.
constexpr std::uint32_t ega(int index) { return ega_palette[static_cast<std::size_t>(index)]; }

// A cell's pixels from four quadrant colours (upper left, upper right,
// lower left, lower right).
CellPixels quadrants(int ul, int ur, int ll, int lr) {
  // One byte per pixel holding a palette index, line after line: pixel (x, y) is at y * 8 + x.
  CellPixels pixels{};
  for (int y = 0; y < 14; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Bit 0 is the right half and bit 1 the lower half, so q picks from the four colours in
      // parameter order. Pixel (5, 9) gives 1 | 2 = 3, the lower right. Each quadrant has 4 x 7 =
      // 28 pixels.
      const int q = (x >= 4 ? 1 : 0) | (y >= 7 ? 2 : 0);
      const int colours[4] = {ul, ur, ll, lr};
      pixels[static_cast<std::size_t>(y * 8 + x)] = static_cast<std::uint8_t>(colours[q]);
    }
  }
  return pixels;
}

// Takes the pattern by value, so a case can alter the result of quadrants() in place. The
// positions are {x, y}, x first, and are not range-checked.
CellPixels with_pixels(CellPixels pixels, std::initializer_list<std::pair<int, int>> at,
                       int colour) {
  for (const auto& [x, y] : at)
    pixels[static_cast<std::size_t>(y * 8 + x)] = static_cast<std::uint8_t>(colour);
  return pixels;
}

// `what` is printed when a case fails; `wanted` is in the order symbol, foreground, background.
struct BlockCase {
  const char* what;
  CellPixels pixels;
  TermCell wanted;
};

TEST(TermRender, BlockCellsTakeTheNearestTwoColourPattern) {
  // The colour of the upper left quadrant becomes the background, which settles which of two
  // equivalent cells is expected. With 4 over 1 that is the lower half block in 1 on 4, not the
  // upper half block in 4 on 1. In the last case light grey (AA) is 85 from white and 170 from
  // black per channel, so it joins white and only the lower left quadrant is drawn.
  std::vector<BlockCase> cases = {
      {"one colour: a space on it", quadrants(1, 1, 1, 1), {U' ', ega(1), ega(1)}},
      {"upper half, lower half", quadrants(4, 4, 1, 1), {U'\u2584', ega(1), ega(4)}},
      {"left half, right half", quadrants(2, 14, 2, 14), {U'\u2590', ega(14), ega(2)}},
      {"one quadrant", quadrants(0, 0, 0, 15), {U'\u2597', ega(15), ega(0)}},
      {"three quadrants", quadrants(0, 15, 15, 15), {U'\u259F', ega(15), ega(0)}},
      {"upper right only", quadrants(6, 7, 6, 6), {U'\u259D', ega(7), ega(6)}},
      {"lower left only", quadrants(6, 6, 7, 6), {U'\u2596', ega(7), ega(6)}},
      {"diagonal", quadrants(4, 1, 1, 4), {U'\u259E', ega(1), ega(4)}},
      {"the upper left is always the background",
       quadrants(9, 0, 0, 0),
       {U'\u259F', ega(0), ega(9)}},
      {"stray pixels of a third colour do not count",
       with_pixels(quadrants(15, 15, 0, 0), {{1, 9}, {2, 9}, {6, 12}}, 14),
       {U'\u2584', ega(0), ega(15)}},
      {"a quadrant takes its majority",
       with_pixels(quadrants(3, 3, 3, 3), {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}}, 12),
       {U' ', ega(3), ega(3)}},
      {"a third colour goes to the nearer of the two",
       quadrants(15, 15, 0, 7),  // light grey is nearer white than black
       {U'\u2596', ega(0), ega(15)}},
  };
  // A checkerboard: i / 8 is the line and i % 8 the column, and odd sums get colour 7. Half the
  // pixels are 00 and half AA, so the average is 55 per channel, which is dark grey. No quadrant
  // has a majority here.
  CellPixels dither{};
  for (std::size_t i = 0; i < dither.size(); ++i) dither[i] = ((i / 8 + i % 8) % 2) ? 7 : 0;
  cases.push_back(
      {"a dither of black and light grey looks dark grey", dither, {U' ', ega(8), ega(8)}});
  for (const BlockCase& c : cases) {
    const TermCell cell = block_cell(c.pixels);
    EXPECT_EQ(cell.symbol, c.wanted.symbol) << c.what;
    EXPECT_EQ(cell.foreground, c.wanted.foreground) << c.what;
    EXPECT_EQ(cell.background, c.wanted.background) << c.what;
  }
}

TEST(TermRender, BlockSymbolsAreTheQuadrantElements) {
  // The pattern has one bit per quadrant: 1 upper left, 2 upper right, 4 lower left, 8 lower
  // right. So 3 is 1 + 2, the upper half, and 10 is 2 + 8, the right half.
  EXPECT_EQ(block_symbol(0), U' ');
  EXPECT_EQ(block_symbol(3), U'\u2580');   // upper half
  EXPECT_EQ(block_symbol(12), U'\u2584');  // lower half
  EXPECT_EQ(block_symbol(5), U'\u258C');   // left half
  EXPECT_EQ(block_symbol(10), U'\u2590');  // right half
  EXPECT_EQ(block_symbol(15), U'\u2588');  // full block
  // The sixteen symbols must all differ, or two patterns would look the same. Each is looked up
  // before it is added, so it is not compared with itself.
  std::vector<char32_t> seen;
  for (int pattern = 0; pattern < 16; ++pattern) {
    const char32_t symbol = block_symbol(pattern);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), symbol), 0) << pattern;
    seen.push_back(symbol);
  }
}

// Page helpers: a cell filled with one colour, a glyph drawn over it.
void fill_cell(VideoPage& page, int row, int col, int colour, int first_line = 0,
               int last_line = 13) {
  for (int r = first_line; r <= last_line; ++r) {
    page.write_masked((row * 14 + r) * bytes_per_row + col, 0xFF,
                      static_cast<std::uint8_t>(colour));
  }
  // Raised after the pixels are in place, so that a page drawn on does not keep the number it had
  // before.
  ++page.generation;
}

// The glyph's line bytes serve as masks: set bits get the colour, clear bits keep what lies
// beneath. A cell therefore has to be filled before its letter is drawn. The character must be
// ASCII, as it is used directly as an index into the font table.
void draw_glyph(VideoPage& page, int row, int col, char c, int colour) {
  const Glyph& glyph = font_table()[static_cast<std::size_t>(c)];
  for (int r = 0; r < 14; ++r) {
    page.write_masked((row * 14 + r) * bytes_per_row + col, glyph[static_cast<std::size_t>(r)],
                      static_cast<std::uint8_t>(colour));
  }
  ++page.generation;
}

TEST(TermRender, TextCellsAreTheirCharacterOnTheCellsOtherColour) {
  VideoPage page;
  TermRenderer renderer;
  fill_cell(page, 3, 10, 1);
  draw_glyph(page, 3, 10, 'A', 14);
  EXPECT_EQ(renderer.render_cell(page, 3, 10), (TermCell{U'A', ega(14), ega(1)}));

  // Over a band of two colours the glyph stands on the one most of the
  // other pixels have.
  fill_cell(page, 4, 0, 12, 0, 9);
  fill_cell(page, 4, 0, 11, 10, 13);
  draw_glyph(page, 4, 0, 'b', 0);
  EXPECT_EQ(renderer.render_cell(page, 4, 0), (TermCell{U'b', ega(0), ega(12)}));

  // A space is no text: its cell is a block of its colours.
  fill_cell(page, 5, 5, 2);
  // Colour 15 must not turn up in the result, although the glyph was drawn with it.
  draw_glyph(page, 5, 5, ' ', 15);
  EXPECT_EQ(renderer.render_cell(page, 5, 5), (TermCell{U' ', ega(2), ega(2)}));
}

TEST(TermRender, RenderingAgainLooksOnlyAtChangedCellsAndMissesNone) {
  VideoPage page;
  for (int row = 0; row < term_rows; ++row) {
    for (int col = 0; col < term_cols; ++col) fill_cell(page, row, col, 1);
  }
  TermRenderer renderer;
  // Kept as a value of its own, so the next render cannot alter it and the two frames can be
  // compared.
  const TermFrame first = renderer.render(page);
  for (const TermCell& cell : first) EXPECT_EQ(cell, (TermCell{U' ', ega(1), ega(1)}));

  draw_glyph(page, 0, 0, 'T', 15);
  fill_cell(page, 24, 79, 4, 7, 13);
  const TermFrame second = renderer.render(page);
  EXPECT_EQ(second[0], (TermCell{U'T', ega(15), ega(1)}));
  EXPECT_EQ(second[24 * 80 + 79], (TermCell{U'\u2584', ega(4), ega(1)}));
  // Counted over the whole frame, so a cell changed by mistake anywhere else shows up as well.
  int changed = 0;
  for (std::size_t i = 0; i < first.size(); ++i) changed += first[i] == second[i] ? 0 : 1;
  EXPECT_EQ(changed, 2);
}

TEST(TermRender, EgaColoursMapOntoTheAnsiColours) {
  // EGA order is blue, green, red; ANSI order is red, green, blue. Brown
  // becomes the dark yellow.
  const std::array<int, 16> ansi = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  // Dark colours are 30 plus the ANSI number, bright ones 90 plus the number less 8. EGA 9, light
  // blue, is ANSI 12, hence 90 + 4 = 94.
  const std::array<const char*, 16> foreground = {"30", "34", "32", "36", "31", "35", "33", "37",
                                                  "90", "94", "92", "96", "91", "95", "93", "97"};
  for (std::uint8_t index = 0; index < 16; ++index) {
    EXPECT_EQ(ansi_colour(index), ansi[index]) << int{index};
    // A palette colour must come back as its own index; a mix-up of two entries would send one of
    // them out under the wrong code.
    EXPECT_EQ(nearest_ega(ega(index)), index) << int{index};
    EXPECT_EQ(colour_parameters(ega(index), false, ColourDepth::ansi16), foreground[index])
        << int{index};
    // Background codes lie ten above the foreground ones in both ranges: 34 becomes 44, 94 becomes
    // 104.
    const int background = std::stoi(foreground[index]) + 10;
    EXPECT_EQ(colour_parameters(ega(index), true, ColourDepth::ansi16), std::to_string(background))
        << int{index};
  }
  EXPECT_EQ(colour_parameters(ega(6), false, ColourDepth::truecolor), "38;2;170;85;0");
  EXPECT_EQ(colour_parameters(ega(9), true, ColourDepth::truecolor), "48;2;85;85;255");
  // A colour between the EGA ones (an average that libchafa chose) goes to
  // the nearest.
  EXPECT_EQ(colour_parameters(0x202020, true, ColourDepth::ansi16), "40");
  // The channels 90, 90, A0 lie 26, 26 and 10 from light grey's AA but 59, 59 and 75 from dark
  // grey's 55, so light grey, code 37, wins.
  EXPECT_EQ(colour_parameters(0x9090A0, false, ColourDepth::ansi16), "37");
}

TEST(TermRender, WithEightColoursBrightForegroundsAreBoldAndBrightBackgroundsDark) {
  struct Case {
    int colour;
    const char* foreground;
    const char* background;
  };
  // Each bright background is its own dark colour, of the same hue:
  // yellow's is brown, dark grey's black.
  const std::vector<Case> cases = {
      {0, "22;30", "40"}, {1, "22;34", "44"}, {6, "22;33", "43"}, {7, "22;37", "47"},
      {8, "1;30", "40"},  {9, "1;34", "44"},  {10, "1;32", "42"}, {11, "1;36", "46"},
      {12, "1;31", "41"}, {13, "1;35", "45"}, {14, "1;33", "43"}, {15, "1;37", "47"},
  };
  // Each foreground says whether it is bold (1) or not (22). Without the 22, brown written after
  // yellow would inherit the bold of "1;33" and show as yellow.
  for (const Case& c : cases) {
    EXPECT_EQ(colour_parameters(ega(c.colour), false, ColourDepth::ansi8), c.foreground)
        << c.colour;
    EXPECT_EQ(colour_parameters(ega(c.colour), true, ColourDepth::ansi8), c.background) << c.colour;
    const std::string background = colour_parameters(ega(c.colour), true, ColourDepth::ansi8);
    // Holds the rule apart from the table: dark backgrounds are 40 to 47 and bright ones begin at
    // 100, so a wrong table entry cannot let a bright one through.
    EXPECT_LT(std::stoi(background), 48) << c.colour << ": no bright background with 8 colours";
  }
}

TEST(TermRender, With256ColoursTheCubeAndGreysComeNearest) {
  struct Case {
    int colour;
    int wanted;
  };
  // 00 -> 0, 55 -> 95 (1), AA -> 175 (3), FF -> 255 (5) on the cube; the
  // greys from the ramp of 232-255 (8 + 10 n).
  const std::vector<Case> cases = {
      {0, 16},   {1, 16 + 3}, {4, 16 + 3 * 36},     {6, 16 + 3 * 36 + 1 * 6},
      {7, 248},  {8, 240},    {9, 16 + 36 + 6 + 5}, {14, 16 + 5 * 36 + 5 * 6 + 1},
      {15, 231},
  };
  // A cube index is 16 + 36 r + 6 g + b with levels 0 to 5: brown, AA 55 00, is 16 + 108 + 6 =
  // 130. Light grey takes the ramp, as 168 (index 248) is nearer to its 170 than the cube's 175.
  // Black is 16 and not 0, since terminals let users redefine the first sixteen colours.
  for (const Case& c : cases) {
    EXPECT_EQ(nearest_256(ega(c.colour)), c.wanted) << c.colour;
    EXPECT_EQ(colour_parameters(ega(c.colour), true, ColourDepth::indexed256),
              "48;5;" + std::to_string(c.wanted))
        << c.colour;
  }
}

// A small model of a terminal that understands what FrameWriter writes:
// cursor position, cursor forward, colours and UTF-8 characters.
class ModelTerminal {
 public:
  ModelTerminal(int rows, int cols)
      : rows_(rows), cols_(cols), cells_(static_cast<std::size_t>(rows * cols)) {}

  // Takes one control sequence or one character at a time. Cursor, colours and count stay from
  // call to call, as in a real terminal, so updates can be played one after another. An ASSERT
  // ends only this call, not the test, and needs a function that returns void.
  void play(const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      if (bytes[i] == '\x1b') {
        ASSERT_LT(i + 1, bytes.size());
        ASSERT_EQ(bytes[i + 1], '[');
        // The search for the final byte starts after the '[', because '[' itself lies in the range
        // of final bytes. For "\x1b[2;4H" control() gets 'H' and "2;4".
        std::size_t end = i + 2;
        while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
        ASSERT_LT(end, bytes.size());
        control(bytes[end], bytes.substr(i + 2, end - i - 2));
        i = end + 1;
        continue;
      }
      char32_t symbol = 0;
      const auto lead = static_cast<unsigned char>(bytes[i]);
      const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      // The mask keeps the payload bits of the lead byte. U+2584 is E2 96 84: the length is 3, the
      // mask 0x3F >> 2 = 0x0F leaves 2, and six bits from each of the next two bytes make 0x96 and
      // then 0x2584.
      symbol = length == 1 ? lead : lead & (0x3F >> (length - 1));
      for (std::size_t k = 1; k < length; ++k) {
        symbol = symbol << 6 | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
      }
      i += length;
      // The model does not wrap: after the last column col_ equals cols_, and another character
      // without a move fails here. The writer must therefore place the cursor anew for each row.
      ASSERT_TRUE(row_ >= 0 && row_ < rows_ && col_ >= 0 && col_ < cols_);
      // The colours are resolved to RGB now, so later colour changes leave printed cells as they
      // are.
      cells_[static_cast<std::size_t>(row_ * cols_ + col_)] = {symbol, foreground(), bg_};
      ++col_;
      // Counts characters, not cells: one cell written twice counts as two, which is how the tests
      // notice needless output.
      ++printed_;
    }
  }

  // The frame as it stands at (top, left); the foreground of a space does
  // not show, so it is taken as the background.
  TermFrame frame(int top, int left) const {
    // The offsets count from 0, as those given to update() do, and the whole frame must fit: 3 +
    // 25 rows and 5 + 80 columns in a terminal of 30 x 90.
    TermFrame out{};
    for (int r = 0; r < term_rows; ++r) {
      for (int c = 0; c < term_cols; ++c)
        out[static_cast<std::size_t>(r * term_cols + c)] =
            cells_[static_cast<std::size_t>((top + r) * cols_ + left + c)];
    }
    return out;
  }
  int printed() const { return printed_; }

 private:
  void control(char final, const std::string& parameters) {
    std::vector<int> numbers;
    std::size_t start = 0;
    // With <= an empty parameter string still gives one number, 0, and so does the empty part
    // after a closing semicolon.
    while (start <= parameters.size()) {
      const std::size_t semicolon = std::min(parameters.find(';', start), parameters.size());
      const std::string part = parameters.substr(start, semicolon - start);
      numbers.push_back(part.empty() ? 0 : std::stoi(part));
      start = semicolon + 1;
    }
    if (final == 'H') {
      // Terminal positions count from 1: "2;4" is row 1, column 3 here.
      row_ = numbers.at(0) - 1;
      col_ = numbers.at(1) - 1;
    } else if (final == 'C') {
      // A missing or zero count moves by one, as terminals do.
      col_ += std::max(numbers.at(0), 1);
    } else if (final == 'm') {
      // The index also skips the arguments of 38 and 48. Otherwise the components of
      // "38;2;170;85;0" would be read as colour codes of their own.
      for (std::size_t k = 0; k < numbers.size(); ++k) {
        const int n = numbers[k];
        if (n == 38 || n == 48) {
          std::uint32_t rgb = 0;
          if (numbers.at(k + 1) == 2) {
            rgb = static_cast<std::uint32_t>(numbers.at(k + 2) << 16 | numbers.at(k + 3) << 8 |
                                             numbers.at(k + 4));
            k += 4;
          } else {
            ASSERT_EQ(numbers.at(k + 1), 5);
            rgb = xterm_256(numbers.at(k + 2));
            k += 2;
          }
          if (n == 38) {
            fg_rgb_ = rgb;
            // Marks the direct colour as the one in force; foreground() would otherwise go on
            // using the last ANSI number.
            fg_ansi_ = -1;
          } else {
            bg_ = rgb;
          }
        } else if (n == 1 || n == 22) {
          // Bold is kept apart from the colour and applied when a character is printed, so "1;33"
          // and "33;1" show the same.
          bold_ = n == 1;
        } else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) {
          fg_ansi_ = n >= 90 ? n - 90 + 8 : n - 30;
        } else if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107)) {
          // Turned into RGB at once, unlike the foreground, because bold has no effect on a
          // background.
          bg_ = ansi_rgb(n >= 100 ? n - 100 + 8 : n - 40);
        } else {
          FAIL() << "unexpected colour " << n;
        }
      }
    } else {
      // The model is strict: a sequence it does not know fails the test and is not passed over, so
      // new output of the writer needs support here first.
      FAIL() << "unexpected control " << final;
    }
  }

 public:
  // The xterm palette of 256: the cube of six levels, then 24 greys.
  static std::uint32_t xterm_256(int index) {
    // Takes 16 to 255; the first sixteen colours are not handled. Index 240 is the grey 8 + 10 * 8
    // = 88. Index 130 is cube entry 114, with levels 3, 1 and 0, which is 175, 95, 0.
    if (index >= 232) {
      const auto grey = static_cast<std::uint32_t>(8 + 10 * (index - 232));
      return grey << 16 | grey << 8 | grey;
    }
    const int levels[6] = {0, 95, 135, 175, 215, 255};
    const int cube = index - 16;
    return static_cast<std::uint32_t>(levels[cube / 36] << 16 | levels[cube / 6 % 6] << 8 |
                                      levels[cube % 6]);
  }
  // The ANSI colours as this model shows them: the EGA colours.
  static std::uint32_t ansi_rgb(int ansi) {
    // Runs ansi_colour() backwards by search. It ends for 0 to 15, as each of these belongs to one
    // EGA colour: ANSI 3 is found at EGA 6, brown.
    std::uint8_t index = 0;
    while (ansi_colour(index) != ansi) ++index;
    return ega(index);
  }

 private:
  // Bold shows the dark ANSI colours bright, as the Linux console does.
  std::uint32_t foreground() const {
    if (fg_ansi_ < 0) return fg_rgb_;
    // Only the dark numbers shift: "1;30" is 0 + 8 = 8 and shows dark grey, while 90 to 97 are
    // bright already. Direct colours have left above, untouched by bold.
    return ansi_rgb(fg_ansi_ < 8 && bold_ ? fg_ansi_ + 8 : fg_ansi_);
  }

  int rows_, cols_;
  std::vector<TermCell> cells_;
  // Outside the screen until the first move, so output that starts without one fails in play().
  int row_ = -1, col_ = -1;
  std::uint32_t fg_rgb_ = ega(7), bg_ = ega(0);
  int fg_ansi_ = -1;
  bool bold_ = false;
  int printed_ = 0;
};

// The frame with the foreground of every space taken as don't-care.
TermFrame as_seen(TermFrame frame, const TermFrame& reference) {
  // The foreground is copied only where both cells are spaces. If just one is, the symbols differ
  // and the comparison still fails.
  for (std::size_t i = 0; i < frame.size(); ++i) {
    if (frame[i].symbol == U' ' && reference[i].symbol == U' ')
      frame[i].foreground = reference[i].foreground;
  }
  return frame;
}

TEST(TermRender, FrameWriterBringsTheTerminalToEveryFrame) {
  // A fixed seed gives the same frames on each run, so the step named in a failure can be reached
  // again.
  std::mt19937 random(7);
  const std::array<char32_t, 5> symbols = {U' ', U'A', U'\u2584', U'\u259E', U'$'};
  // The colours of the frame as a terminal of each depth shows them.
  const auto shown_in = [](TermFrame frame, ColourDepth depth) {
    for (TermCell& cell : frame) {
      // Only these two depths change what is seen. The frame uses EGA colours, which truecolor and
      // 16 colours show as they are; with 8 colours, bold keeps the foregrounds bright and only
      // the backgrounds go dark, as yellow does to brown.
      if (depth == ColourDepth::indexed256) {
        cell.foreground = ModelTerminal::xterm_256(nearest_256(cell.foreground));
        cell.background = ModelTerminal::xterm_256(nearest_256(cell.background));
      } else if (depth == ColourDepth::ansi8) {
        cell.background = ega(nearest_dark(nearest_ega(cell.background)));
      }
    }
    return frame;
  };
  for (const ColourDepth depth :
       {ColourDepth::ansi8, ColourDepth::ansi16, ColourDepth::indexed256, ColourDepth::truecolor}) {
    // Made once per depth and kept for all 40 steps, so a wrong idea in the writer of what the
    // terminal shows surfaces in a later step.
    ModelTerminal terminal(30, 90);
    FrameWriter writer(depth);
    TermFrame frame{};
    for (TermCell& cell : frame) cell = {U' ', ega(0), ega(0)};
    for (int step = 0; step < 40; ++step) {
      // From a few changed cells to a new screen.
      const int changes = step % 10 == 0 ? 2000 : static_cast<int>(random() % 30);
      for (int k = 0; k < changes; ++k) {
        // Cells are drawn with repetition, so 2000 picks leave some cells untouched and hit others
        // twice. A pick may also give a cell the values it had, and a step may have no picks at
        // all.
        TermCell& cell = frame[random() % frame.size()];
        cell.symbol = symbols[random() % symbols.size()];
        cell.foreground = ega(static_cast<int>(random() % 16));
        cell.background = ega(static_cast<int>(random() % 16));
      }
      terminal.play(writer.update(frame, 3, 5));
      const TermFrame wanted = shown_in(frame, depth);
      // Stops at the first mismatch, since the later steps build on the same terminal and would
      // only repeat the error.
      ASSERT_EQ(as_seen(terminal.frame(3, 5), wanted), wanted)
          << colour_depth_name(depth) << ", step " << step;
    }
  }
}

TEST(TermRender, FrameWriterWritesOnlyWhatChanged) {
  FrameWriter writer(ColourDepth::ansi16);
  TermFrame frame{};
  for (TermCell& cell : frame) cell = {U' ', ega(1), ega(1)};
  ModelTerminal terminal(25, 80);
  const std::string full = writer.update(frame, 0, 0);
  terminal.play(full);
  EXPECT_EQ(terminal.printed(), 2000);
  // A frame equal to the last gives no bytes at all, not even a move.
  EXPECT_EQ(writer.update(frame, 0, 0), "");

  // One typed character: a move, the colour that changed, the character.
  frame[1 * 80 + 3] = {U'A', ega(14), ega(1)};
  // Index 1 * 80 + 3 is row 2, column 4 on the terminal. Only the foreground is sent, as the blue
  // background still stands from the full frame; EGA 14 is ANSI 11, code 93.
  EXPECT_EQ(writer.update(frame, 0, 0), "\x1b[2;4H\x1b[93mA");
  // Two neighbours need one move, a gap a move forward; the colours stand.
  frame[1 * 80 + 4] = {U'B', ega(14), ega(1)};
  frame[1 * 80 + 5] = {U'C', ega(14), ega(1)};
  frame[1 * 80 + 9] = {U'D', ega(14), ega(1)};
  // C leaves the cursor at column 6, counted from 0, and three steps forward reach D at column 9.
  // The update opens with a full move, although the cursor already stood behind the A.
  EXPECT_EQ(writer.update(frame, 0, 0), "\x1b[2;5HBC\x1b[3CD");
  // Both colours change.
  frame[2 * 80] = {U'E', ega(0), ega(12)};
  // Both colours go into one sequence, foreground first: black is 30, and EGA 12 is ANSI 9, code
  // 101.
  EXPECT_EQ(writer.update(frame, 0, 0), "\x1b[3;1H\x1b[30;101mE");
  // After forget() every cell is written again, placed at the offset.
  writer.forget();
  // A new terminal knows neither the old cells nor the old colours, so the writer must send its
  // colours again too. The frame fits with its offset: 7 + 25 rows of 40, 10 + 80 columns of 100.
  ModelTerminal larger(40, 100);
  larger.play(writer.update(frame, 7, 10));
  EXPECT_EQ(larger.printed(), 2000);
  EXPECT_EQ(as_seen(larger.frame(7, 10), frame), frame);
}

}  // namespace
}  // namespace td

namespace td {
namespace {

TEST(TermRender, ChafaDrawsThePictureCellsAndLeavesTextAndPlainCellsAlone) {
  if (!chafa_built_in()) GTEST_SKIP() << "built without libchafa";
  VideoPage page;
  for (int row = 0; row < term_rows; ++row) {
    for (int col = 0; col < term_cols; ++col) fill_cell(page, row, col, 1);
  }
  // Upper half red, lower half blue; a letter; a plain cell.
  fill_cell(page, 10, 20, 12, 0, 6);
  draw_glyph(page, 11, 20, 'Q', 15);
  for (const ColourDepth depth :
       {ColourDepth::truecolor, ColourDepth::indexed256, ColourDepth::ansi16, ColourDepth::ansi8}) {
    // Style and depth are given at construction, so each depth needs a renderer of its own; the
    // page is shared and stays as drawn.
    TermRenderer renderer(BlockStyle::chafa, depth);
    const TermFrame& frame = renderer.render(page);
    const TermCell half = frame[10 * 80 + 20];
    // Either half block, in either pair of colours as the terminal shows
    // them.
    const auto shown = [depth](std::uint32_t rgb, bool background) {
      return colour_parameters(rgb, background, depth);
    };
    // Compared as the codes sent and not as RGB, because libchafa may choose a slightly different
    // colour that the terminal shows as the same one.
    const bool red_on_blue = shown(half.foreground, false) == shown(ega(12), false) &&
                             shown(half.background, true) == shown(ega(1), true);
    const bool blue_on_red = shown(half.foreground, false) == shown(ega(1), false) &&
                             shown(half.background, true) == shown(ega(12), true);
    const bool upper = half.symbol == U'\u2580' && red_on_blue;
    const bool lower = half.symbol == U'\u2584' && blue_on_red;
    EXPECT_TRUE(upper || lower) << colour_depth_name(depth) << ": U+" << std::hex
                                << static_cast<std::uint32_t>(half.symbol) << " " << half.foreground
                                << " on " << half.background;
    EXPECT_EQ(frame[11 * 80 + 20], (TermCell{U'Q', ega(15), ega(1)})) << colour_depth_name(depth);
    EXPECT_EQ(frame[0], (TermCell{U' ', ega(1), ega(1)})) << colour_depth_name(depth);
    // The views belong to the last render and use the frame's index, row * 80 + column.
    EXPECT_TRUE(renderer.views()[11 * 80 + 20].text);
    EXPECT_TRUE(renderer.views()[0].uniform);
    EXPECT_FALSE(renderer.views()[10 * 80 + 20].uniform);
  }
}

}  // namespace
}  // namespace td

namespace td {
namespace {

struct HandSymbolCase {
  const char* what;
  TermSymbols symbols;
  CellPixels pixels;
  TermCell wanted;
};

TEST(TermRender, TheHandChooserDrawsOnlyTheSymbolsChosen) {
  // The last two cases show two ways to settle on one colour. Plain spaces take the majority,
  // green with 84 of 112 pixels. The ascii fallback takes the average: half AA0000 and half 0000AA
  // is 550055, which is nearest to dark grey.
  const std::vector<HandSymbolCase> cases = {
      {"halves: upper and lower",
       TermSymbols::halves,
       quadrants(4, 4, 1, 1),
       {U'\u2584', ega(1), ega(4)}},
      {"halves: left and right",
       TermSymbols::halves,
       quadrants(0, 15, 0, 15),
       {U'\u2590', ega(15), ega(0)}},
      {"halves: three quadrants become a half",
       TermSymbols::halves,
       quadrants(0, 0, 15, 15),
       {U'\u2584', ega(15), ega(0)}},
      {"quadrants: one quadrant",
       TermSymbols::quadrants,
       quadrants(0, 0, 0, 15),
       {U'\u2597', ega(15), ega(0)}},
      {"spaces: the colour of most",
       TermSymbols::spaces,
       quadrants(2, 2, 2, 14),
       {U' ', ega(2), ega(2)}},
      {"ascii without libchafa: spaces, in the colour nearest them all",
       TermSymbols::ascii,
       quadrants(4, 4, 1, 1),
       {U' ', ega(8), ega(8)}},
  };
  for (const HandSymbolCase& c : cases) {
    const TermCell cell = block_cell(c.pixels, c.symbols);
    EXPECT_EQ(cell.symbol, c.wanted.symbol) << c.what;
    EXPECT_EQ(cell.background, c.wanted.background) << c.what;
    // A space shows no foreground, so that colour is left open here.
    if (c.wanted.symbol != U' ') {
      EXPECT_EQ(cell.foreground, c.wanted.foreground) << c.what;
    }
  }
}

// Whether a symbol is one that the choice of symbols may draw.
bool drawn_with(TermSymbols symbols, char32_t symbol) {
  const auto in = [symbol](char32_t first, char32_t last) {
    return symbol >= first && symbol <= last;
  };
  // The space and the full block count as halves: they are the cells with neither or both halves
  // set.
  const bool halves = symbol == U' ' || symbol == U'\u2588' || symbol == U'\u2580' ||
                      symbol == U'\u2584' || symbol == U'\u258C' || symbol == U'\u2590';
  const bool quadrants = halves || in(U'\u2596', U'\u259F');
  switch (symbols) {
    case TermSymbols::spaces:
      return symbol == U' ';
    case TermSymbols::ascii:
      return in(U' ', U'~');
    case TermSymbols::halves:
      return halves;
    case TermSymbols::automatic:
    case TermSymbols::quadrants:
      return quadrants;
    case TermSymbols::sextants:
      // The 60 sextant symbols leave out the blank, the full block and the left and right halves,
      // which Unicode has elsewhere; those four come in through the quadrants.
      return quadrants || in(U'\U0001FB00', U'\U0001FB3B');
    case TermSymbols::eighths:
      // This range is the whole Block Elements set, so it takes in the shades and the quadrants
      // besides the eighths.
      return symbol == U' ' || in(U'\u2580', U'\u259F');
  }
  // Reached only by a value outside the enumeration. Without a default label, a compiler that
  // warns about switches can name a choice added later and not handled here.
  return false;
}

TEST(TermRender, PicturesAreDrawnOnlyWithTheSymbolsChosen) {
  // A page of random pixels with a line of text in it.
  VideoPage page;
  std::mt19937 random(25);
  for (int plane = 0; plane < 4; ++plane) {
    for (std::uint8_t& byte : page.planes[static_cast<std::size_t>(plane)])
      byte = static_cast<std::uint8_t>(random());
  }
  // The planes were written directly, past the helpers, so the generation has to be raised by
  // hand.
  ++page.generation;
  for (int col = 0; col < 5; ++col) {
    // Clears the random pixels first; a letter drawn straight over them would not stand on one
    // colour.
    fill_cell(page, 12, col, 1);
    draw_glyph(page, 12, col, "Price"[col], 15);
  }
  std::vector<BlockStyle> styles = {BlockStyle::quadrants};
  if (chafa_built_in()) styles.push_back(BlockStyle::chafa);
  for (const BlockStyle style : styles) {
    for (const TermSymbols symbols :
         {TermSymbols::spaces, TermSymbols::ascii, TermSymbols::halves, TermSymbols::quadrants,
          TermSymbols::sextants, TermSymbols::eighths}) {
      TermRenderer renderer(style, ColourDepth::truecolor, symbols);
      const TermFrame& frame = renderer.render(page);
      int others = 0;  // symbols other than spaces: the pictures are drawn
      for (std::size_t i = 0; i < frame.size(); ++i) {
        // Letters of recognised text are drawn as themselves whatever symbols were chosen, so they
        // are left out of the check.
        if (renderer.views()[i].text) continue;
        EXPECT_TRUE(drawn_with(symbols, frame[i].symbol))
            << symbols_name(symbols) << (style == BlockStyle::chafa ? " by libchafa" : "") << ": U+"
            << std::hex << static_cast<std::uint32_t>(frame[i].symbol);
        if (frame[i].symbol != U' ') ++others;
      }
      // Guards against a renderer that passes by drawing nothing but spaces. Left out are the two
      // choices where spaces are right: spaces itself, and ascii drawn by hand.
      if (symbols != TermSymbols::spaces &&
          !(symbols == TermSymbols::ascii && style != BlockStyle::chafa)) {
        EXPECT_GT(others, 0) << symbols_name(symbols);
      }
      // Column 2 of "Price" is the 'i'. Text must come through under each choice, even where only
      // spaces may be drawn.
      EXPECT_EQ(frame[12 * 80 + 2], (TermCell{U'i', ega(15), ega(1)})) << symbols_name(symbols);
    }
  }
}

TEST(TermRender, NothingButSpacesStandsBesideText) {
  // A red bar whose last pixel line runs into the row below, which holds a
  // line of text (an error line under the title bar); another row of such
  // edges without text.
  VideoPage page;
  for (int row = 0; row < term_rows; ++row) {
    for (int col = 0; col < term_cols; ++col) fill_cell(page, row, col, 11);
  }
  for (int col = 0; col < term_cols; ++col) {
    fill_cell(page, 1, col, 12, 0, 0);
    // The same edge in a row without text, for comparison: only the text in row 1 may make the two
    // rows differ.
    fill_cell(page, 20, col, 12, 0, 0);
  }
  for (int col = 0; col < 4; ++col) draw_glyph(page, 1, col + 10, "Oops"[col], 0);
  std::vector<BlockStyle> styles = {BlockStyle::quadrants};
  if (chafa_built_in()) styles.push_back(BlockStyle::chafa);
  for (const BlockStyle style : styles) {
    TermRenderer renderer(style, ColourDepth::truecolor, TermSymbols::eighths);
    const TermFrame& frame = renderer.render(page);
    const std::string name = style == BlockStyle::chafa ? "libchafa" : "by hand";
    for (int col = 0; col < term_cols; ++col) {
      const auto at = static_cast<std::size_t>(1 * 80 + col);
      if (col >= 10 && col < 14) {
        EXPECT_TRUE(renderer.views()[at].text) << col;
        EXPECT_TRUE(renderer.views()[at].on_picture) << col << ": the bar's edge under the text";
        // Colour 11 fills 13 of the 14 lines, so it and not the bar is what the letters stand on.
        EXPECT_EQ(frame[at].background, ega(11)) << col;
      } else {
        // The 8 red pixels of 112 are dropped, and the cell becomes a plain space in the colour of
        // the rest.
        EXPECT_EQ(frame[at], (TermCell{U' ', ega(11), ega(11)})) << name << ", column " << col;
        EXPECT_TRUE(renderer.views()[at].nearly_plain) << col;
      }
    }
    // Text on one colour is no text on a picture.
    fill_cell(page, 5, 5, 11);
    draw_glyph(page, 5, 5, 'A', 0);
    renderer.render(page);
    EXPECT_TRUE(renderer.views()[5 * 80 + 5].text);
    EXPECT_FALSE(renderer.views()[5 * 80 + 5].on_picture);
    // Where no text is, the edge may be a symbol; with libchafa's eighths it is.
    if (style == BlockStyle::chafa) {
      EXPECT_NE(frame[20 * 80 + 40].symbol, U' ');
    }
    // Once the text is gone, its row's edges are symbols again.
    for (int col = 0; col < 4; ++col) {
      // The order matters: the full fill wipes the letter and the red line with it, and the second
      // call puts the line back.
      fill_cell(page, 1, col + 10, 11);
      fill_cell(page, 1, col + 10, 12, 0, 0);
    }
    const TermFrame& again = renderer.render(page);
    // Column 40 had no pixel changed, only columns 10 to 13 had. It must be drawn anew all the
    // same, because its row no longer holds text; a renderer that looks at changed pixels alone
    // would keep the old space.
    EXPECT_EQ(again[1 * 80 + 40], again[20 * 80 + 40]) << name;
    // Puts the text back, since the next style works on the same page.
    for (int col = 0; col < 4; ++col) draw_glyph(page, 1, col + 10, "Oops"[col], 0);
  }
}

}  // namespace
}  // namespace td
