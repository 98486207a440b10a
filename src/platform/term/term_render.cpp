// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/term/term_render.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>

#include "core/page_pixels.hpp"
#include "screen/font.hpp"

#ifdef TD_HAVE_CHAFA
#include <chafa.h>
#endif

namespace td {
namespace {

// Rows 0 to 6 of a cell's 14 are its upper half and rows 7 to 13 its lower half, so each quadrant
// holds 4 x 7 = 28 pixels.
constexpr int upper_rows = cell_height / 2;

// The index is the quadrant pattern itself, so the order must follow the bits of quadrant_of: 3
// (both upper bits) is the upper half block, 12 the lower, 5 the left, 10 the right and 15 the
// full block.
constexpr std::array<char32_t, 16> block_symbols = {
    U' ',      U'\u2598', U'\u259D', U'\u2580', U'\u2596', U'\u258C', U'\u259E', U'\u259B',
    U'\u2597', U'\u259A', U'\u2590', U'\u259C', U'\u2584', U'\u2599', U'\u259F', U'\u2588'};

constexpr int channel(std::uint32_t rgb, int shift) {
  return static_cast<int>(rgb >> shift & 0xFF);
}

// The square root is left out because the results are only compared or summed. The largest value,
// black against white, is 3 * 255 * 255 = 195075.
constexpr int rgb_distance(std::uint32_t a, std::uint32_t b) {
  int sum = 0;
  for (const int shift : {16, 8, 0}) {
    const int d = channel(a, shift) - channel(b, shift);
    sum += d * d;
  }
  return sum;
}

// Squared distance between two EGA colours, in RGB.
constexpr int colour_distance(int a, int b) {
  return rgb_distance(ega_palette[static_cast<std::size_t>(a)],
                      ega_palette[static_cast<std::size_t>(b)]);
}

// Worked out at compile time, since block_cell reads it 4 * 16 * 16 = 1024 times for each cell it
// chooses.
constexpr auto distances = [] {
  std::array<std::array<int, 16>, 16> table{};
  for (int a = 0; a < 16; ++a) {
    for (int b = 0; b < 16; ++b) table[a][b] = colour_distance(a, b);
  }
  return table;
}();

// Gives 0 to 3, the same numbers as the bits of a pattern: a pixel in the right half adds 1 and
// one in the lower half adds 2.
int quadrant_of(int x, int y) { return (x >= cell_width / 2 ? 1 : 0) | (y >= upper_rows ? 2 : 0); }

// The levels of the 256-colour cube.
constexpr std::array<int, 6> cube_levels = {0, 95, 135, 175, 215, 255};

// Takes only 16 to 255; a smaller index would make cube negative and read outside cube_levels.
// From 232 the greys climb in tens from 8 to 238. Below that, the index less 16 is a three-digit
// number in base 6: 196 gives 180, digits 5, 0, 0, and so pure red.
constexpr std::uint32_t colour_256(int index) {
  if (index >= 232) {
    const auto grey = static_cast<std::uint32_t>(8 + 10 * (index - 232));
    return grey << 16 | grey << 8 | grey;
  }
  const int cube = index - 16;
  return static_cast<std::uint32_t>(cube_levels[static_cast<std::size_t>(cube / 36)]) << 16 |
         static_cast<std::uint32_t>(cube_levels[static_cast<std::size_t>(cube / 6 % 6)]) << 8 |
         static_cast<std::uint32_t>(cube_levels[static_cast<std::size_t>(cube % 6)]);
}

}  // namespace

char32_t block_symbol(int pattern) { return block_symbols[static_cast<std::size_t>(pattern & 15)]; }

// The quadrants (bit 0 upper left, 1 upper right, 2 lower left, 3 lower
// right) that may take the second colour, for each choice of symbols.
constexpr std::array<int, 16> all_patterns = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// The even cell and the four half blocks. Each half stands here with its complement (3 with 12, 5
// with 10), which lets block_cell try each pair of colours in one order only.
constexpr std::array<int, 5> half_patterns = {0, 3, 5, 10, 12};
constexpr std::array<int, 1> space_patterns = {0};

// Sextants, eighths and automatic fall to the default, because the chooser behind this works in
// quadrants and has nothing finer to offer.
std::span<const int> patterns_of(TermSymbols symbols) {
  switch (symbols) {
    case TermSymbols::spaces:
    case TermSymbols::ascii:
      return space_patterns;
    case TermSymbols::halves:
      return half_patterns;
    default:
      return all_patterns;
  }
}

// Tries each pair of colours with each allowed pattern and keeps the cheapest. The work per pixel
// is done once, in the counts; after that a trial is four additions.
TermCell block_cell(const CellColours& pixels, TermSymbols symbols) {
  // How many pixels of each colour each quadrant holds.
  std::array<std::array<int, 16>, 4> counts{};
  for (int y = 0; y < cell_height; ++y) {
    for (int x = 0; x < cell_width; ++x) {
      const std::uint8_t colour = pixels[static_cast<std::size_t>(y * cell_width + x)] & 15;
      ++counts[static_cast<std::size_t>(quadrant_of(x, y))][colour];
    }
  }
  // What each quadrant costs in each colour: the squared distances of its
  // pixels. Colours that the cell does not hold count too, so that a
  // dithered area comes out as the colour it looks like from afar.
  std::array<std::array<int, 16>, 4> cost{};
  // The sums fit an int with room to spare: a whole cell of 112 pixels costs at most 112 * 195075,
  // about 22 million.
  for (std::size_t q = 0; q < 4; ++q) {
    for (int candidate = 0; candidate < 16; ++candidate) {
      int sum = 0;
      for (int c = 0; c < 16; ++c)
        sum += counts[q][static_cast<std::size_t>(c)] * distances[c][candidate];
      cost[q][static_cast<std::size_t>(candidate)] = sum;
    }
  }
  const std::span<const int> patterns = patterns_of(symbols);
  int best_error = std::numeric_limits<int>::max();
  std::array<std::uint8_t, 4> best{};  // the colour of each quadrant
  // b starts at a since swapping the two colours only turns a pattern into its complement. The
  // pairs with a equal to b are needed as well: with halves or spaces they let a single colour
  // fill the cell.
  for (int a = 0; a < 16; ++a) {
    for (int b = a; b < 16; ++b) {
      for (const int pattern : patterns) {
        int error = 0;
        std::array<std::uint8_t, 4> choice{};
        for (std::size_t q = 0; q < 4; ++q) {
          const int colour = (pattern >> q & 1) != 0 ? b : a;
          choice[q] = static_cast<std::uint8_t>(colour);
          error += cost[q][static_cast<std::size_t>(colour)];
        }
        // Strictly less, so that among equal errors the first one found stays and the same pixels
        // give the same cell each time.
        if (error < best_error) {
          best_error = error;
          best = choice;
        }
      }
    }
  }
  // The winner is rewritten relative to the upper left quadrant, so that one picture has one form
  // whichever of a and b won. Quadrants 4, 4, 1, 1 give pattern 4 | 8 = 12: a lower half block in
  // colour 1 on colour 4. If all four agree, the pattern stays 0, a space. At most two colours
  // occur in best, so foreground cannot be overwritten by a third.
  std::uint8_t background = best[0];
  std::uint8_t foreground = best[0];
  int pattern = 0;
  for (std::size_t q = 1; q < 4; ++q) {
    if (best[q] != best[0]) {
      pattern |= 1 << q;
      foreground = best[q];
    }
  }
  return {block_symbol(pattern), ega_palette[foreground], ega_palette[background]};
}

#ifdef TD_HAVE_CHAFA
// The symbol classes of libchafa that draw each choice of symbols.
ChafaSymbolTags chafa_tags(TermSymbols symbols) {
  // The space is in every set, so that a cell can be shown by its background alone.
  int tags = CHAFA_SYMBOL_TAG_SPACE;
  switch (symbols) {
    case TermSymbols::spaces:
      break;
    case TermSymbols::ascii:
      tags |= CHAFA_SYMBOL_TAG_ASCII;
      break;
    case TermSymbols::halves:
      tags |= CHAFA_SYMBOL_TAG_SOLID | CHAFA_SYMBOL_TAG_HALF;
      break;
    case TermSymbols::automatic:
    case TermSymbols::quadrants:
      tags |= CHAFA_SYMBOL_TAG_SOLID | CHAFA_SYMBOL_TAG_HALF | CHAFA_SYMBOL_TAG_QUAD;
      break;
    case TermSymbols::sextants:
      tags |= CHAFA_SYMBOL_TAG_SOLID | CHAFA_SYMBOL_TAG_HALF | CHAFA_SYMBOL_TAG_QUAD |
              CHAFA_SYMBOL_TAG_SEXTANT;
      break;
    case TermSymbols::eighths:
      tags |= CHAFA_SYMBOL_TAG_BLOCK;
      break;
  }
  return static_cast<ChafaSymbolTags>(tags);
}

// libchafa draws the whole page on a canvas of 80 x 25 cells with the
// symbols chosen (spaces, ASCII, halves, quadrants, sextants or every
// block element) in the terminal's colours; the picture cells take its
// choice.
struct TermRenderer::Chafa {
  // Builds the canvas once for the renderer's lifetime; draw() then refills it for each page. Its
  // cell geometry matches the page's 8 x 14 pixel cells, so that a canvas cell covers exactly the
  // pixels of the page cell with the same row and column.
  Chafa(ColourDepth colour_depth, TermSymbols symbol_choice) : depth(colour_depth) {
    ChafaSymbolMap* symbols = chafa_symbol_map_new();
    chafa_symbol_map_add_by_tags(symbols, chafa_tags(symbol_choice));
    // A wide character takes two columns and would break the one symbol per cell that cell() and
    // the frame rely on.
    chafa_symbol_map_remove_by_tags(symbols, CHAFA_SYMBOL_TAG_WIDE);
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, term_cols, term_rows);
    chafa_canvas_config_set_cell_geometry(config, cell_width, cell_height);
    // Chafa chooses among the colours that the terminal shows: the 240 of
    // the cube and the greys (not the 16 whose shades each terminal sets
    // as it likes), the 16, or 16 foreground and 8 background colours.
    switch (depth) {
      case ColourDepth::truecolor:
        chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
        break;
      case ColourDepth::indexed256:
        chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_INDEXED_240);
        break;
      case ColourDepth::ansi16:
        chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_INDEXED_16);
        break;
      case ColourDepth::ansi8:
        chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_INDEXED_16_8);
        break;
    }
    // Plain RGB, no dithering and no preprocessing keep the page's own colours and dither patterns
    // as the input that the symbols are matched to.
    chafa_canvas_config_set_color_space(config, CHAFA_COLOR_SPACE_RGB);
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    chafa_canvas_config_set_work_factor(config, 1.0f);
    chafa_canvas_config_set_symbol_map(config, symbols);
    canvas = chafa_canvas_new(config);
    // The canvas holds its own reference to the configuration, and that one to the symbol map, so
    // the local references are given up here; ~Chafa then releases only the canvas.
    chafa_canvas_config_unref(config);
    chafa_symbol_map_unref(symbols);
  }
  ~Chafa() { chafa_canvas_unref(canvas); }
  Chafa(const Chafa&) = delete;
  Chafa& operator=(const Chafa&) = delete;

  // Must run before cell(), which reads the canvas as the last draw left it.
  void draw(const VideoPage& page) {
    std::array<std::uint32_t, 16> palette{};
    for (std::size_t i = 0; i < palette.size(); ++i) {
      // RGBA8 in memory order: red, green, blue, alpha.
      const std::uint32_t rgb = ega_palette[i];
      // The bytes are laid out one by one and copied, so the order in memory is the same on little
      // and big endian machines. Alpha is 0xFF, as chafa would treat a lower value as partly
      // transparent.
      const std::array<std::uint8_t, 4> bytes = {static_cast<std::uint8_t>(rgb >> 16),
                                                 static_cast<std::uint8_t>(rgb >> 8),
                                                 static_cast<std::uint8_t>(rgb), 0xFF};
      std::memcpy(&palette[i], bytes.data(), 4);
    }
    paint_page(page, palette, pixels.data(), screen_width);
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED,
                                 reinterpret_cast<const guint8*>(pixels.data()), screen_width,
                                 screen_height, screen_width * 4);
  }
  TermCell cell(int row, int col) const {
    gint fg = 0;
    gint bg = 0;
    // 24-bit: packed RGB; else the index of the terminal's colour.
    if (depth == ColourDepth::truecolor) {
      // Chafa takes column before row, the reverse of this function's own order. The character and
      // both colours come from the same canvas cell.
      chafa_canvas_get_colors_at(canvas, col, row, &fg, &bg);
    } else {
      chafa_canvas_get_raw_colors_at(canvas, col, row, &fg, &bg);
    }
    const gunichar symbol = chafa_canvas_get_char_at(canvas, col, row);
    return {static_cast<char32_t>(symbol), rgb_of(fg), rgb_of(bg)};
  }
  // A colour as chafa gives it: RGB, or an index of the terminal's colours.
  std::uint32_t rgb_of(gint colour) const {
    // Chafa gives a negative number for a transparent colour; black stands in for it.
    if (colour < 0) return ega_palette[0];
    if (depth == ColourDepth::truecolor) return static_cast<std::uint32_t>(colour) & 0xFFFFFF;
    // This test has to come before the search below, because colour_256 takes no index under 16
    // and the search knows only 0 to 15.
    if (colour >= 16) return colour_256(colour);
    // Looks for the EGA colour whose ANSI number this is, the inverse of ansi_colour: ANSI 1 gives
    // EGA 4, red. The limit of 15 ends the search, and 15 maps to itself.
    std::uint8_t ega = 0;
    while (ega < 15 && ansi_colour(ega) != colour) ++ega;
    return ega_palette[ega];
  }

  ColourDepth depth;
  ChafaCanvas* canvas = nullptr;
  std::array<std::uint32_t, screen_width * screen_height> pixels{};
};
bool chafa_built_in() { return true; }
#else
// An empty but complete type, which the unique_ptr member needs when the renderer is destroyed.
struct TermRenderer::Chafa {};
bool chafa_built_in() { return false; }
#endif

// Only the chafa style creates chafa_; otherwise it stays null. Without libchafa the style is
// forced to quadrants, so render() has no cell waiting for a canvas.
TermRenderer::TermRenderer(BlockStyle style, ColourDepth depth, TermSymbols symbols)
    : style_(style), symbols_(symbols) {
#ifdef TD_HAVE_CHAFA
  if (style_ == BlockStyle::chafa) chafa_ = std::make_unique<Chafa>(depth, symbols);
#else
  (void)depth;
  style_ = BlockStyle::quadrants;
#endif
}

// Defined here and not in the header, because unique_ptr can delete a Chafa only where the type is
// complete.
TermRenderer::~TermRenderer() = default;

TermRenderer::CellBytes TermRenderer::cell_bytes(const VideoPage& page, int row, int col) {
  CellBytes bytes{};
  for (int r = 0; r < cell_height; ++r) {
    const int offset = (row * cell_height + r) * bytes_per_row + col;
    for (int plane = 0; plane < 4; ++plane) {
      bytes[static_cast<std::size_t>(r * 4 + plane)] =
          page.planes[static_cast<std::size_t>(plane)][static_cast<std::size_t>(offset)];
    }
  }
  return bytes;
}

// Fills pixels in every case but sets text only if the cell reads as a character other than a
// space; callers look at view.text before they use it.
CellView TermRenderer::view_cell(const VideoPage& page, int row, int col, CellColours& pixels,
                                 TermCell& text) const {
  for (int y = 0; y < cell_height; ++y) {
    const auto colours = byte_colours(page, (row * cell_height + y) * bytes_per_row + col);
    std::copy(colours.begin(), colours.end(), pixels.begin() + y * cell_width);
  }
  const CellReading reading = reader_.read_cell(page, row, col);
  CellView view;
  view.text = reading.character != ' ';
  std::array<int, 16> counts{};
  int others = 0;  // the pixels but a glyph's
  for (const std::uint8_t colour : pixels) {
    // Pixels in a glyph's colour are left out, so the main colour of a text cell is what lies
    // behind the letter, even where a thick glyph covers more of the cell.
    if (!view.text || colour != reading.colour) {
      ++counts[colour];
      ++others;
    }
  }
  std::uint8_t main = 0;
  int kinds = 0;
  for (std::uint8_t colour = 0; colour < 16; ++colour) {
    // A tie goes to the lower colour index. If a text cell has no pixels but the glyph's colour,
    // all counts are 0 and the main colour stays black.
    if (counts[colour] > counts[main]) main = colour;
    if (counts[colour] > 0) ++kinds;
  }
  view.main_colour = main;
  view.uniform = !view.text && kinds == 1;
  view.on_picture = view.text && kinds > 1;
  // The fraction 7/8 in whole numbers: of 112 pixels at least 98 must have the main colour. A
  // uniform cell passes too.
  view.nearly_plain = !view.text && counts[main] * 8 >= others * 7;
  if (view.text) {
    text = {static_cast<char32_t>(reading.character), ega_palette[reading.colour],
            ega_palette[main]};
  }
  return view;
}

// Works from the page alone, without the cached cells, and uses block_cell whatever the style. The
// rule about spaces beside text is not applied here.
TermCell TermRenderer::render_cell(const VideoPage& page, int row, int col) const {
  CellColours pixels{};
  TermCell text;
  const CellView view = view_cell(page, row, col, pixels, text);
  return view.text ? text : block_cell(pixels, symbols_);
}

// Works in up to three steps: changed cells are classified and the simple ones drawn, chafa fills
// in the remaining pictures, and the spacing rule turns drawn_ into frame_. The reference returned
// is to a member that the next call overwrites.
const TermFrame& TermRenderer::render(const VideoPage& page) {
  bool any_picture_changed = false;
  for (int row = 0; row < term_rows; ++row) {
    for (int col = 0; col < term_cols; ++col) {
      const auto index = static_cast<std::size_t>(row * term_cols + col);
      const CellBytes bytes = cell_bytes(page, row, col);
      changed_[index] = !seen_valid_ || bytes != seen_[index];
      // An unchanged cell keeps its view and drawn character from an earlier call, which is why
      // both are members.
      if (!changed_[index]) continue;
      seen_[index] = bytes;
      CellColours pixels{};
      TermCell text;
      views_[index] = view_cell(page, row, col, pixels, text);
      if (views_[index].text) {
        drawn_[index] = text;
      } else if (views_[index].uniform) {
        const std::uint32_t colour = ega_palette[views_[index].main_colour];
        drawn_[index] = {U' ', colour, colour};
      } else if (style_ == BlockStyle::chafa) {
        // Only noted for now: chafa draws a whole page at a time, so one pass after the loop
        // serves all such cells.
        any_picture_changed = true;
      } else {
        drawn_[index] = block_cell(pixels, symbols_);
      }
    }
  }
#ifdef TD_HAVE_CHAFA
  if (any_picture_changed) {
    chafa_->draw(page);
    for (std::size_t index = 0; index < drawn_.size(); ++index) {
      // The same cells that the loop above put off. Text and uniform cells already have their
      // characters, and unchanged pictures keep theirs.
      if (changed_[index] && !views_[index].text && !views_[index].uniform) {
        drawn_[index] =
            chafa_->cell(static_cast<int>(index) / term_cols, static_cast<int>(index) % term_cols);
      }
    }
  }
#else
  (void)any_picture_changed;
#endif
  seen_valid_ = true;
  // Runs over the whole page even if few cells changed, because text that appears or goes in a row
  // alters how its unchanged neighbours are shown.
  put_spaces_beside_text();
  return frame_;
}

void TermRenderer::put_spaces_beside_text() {
  for (int row = 0; row < term_rows; ++row) {
    const auto start = static_cast<std::size_t>(row * term_cols);
    bool text = false;
    // The whole row is searched first, since text at its right end also affects the cells to its
    // left.
    for (std::size_t col = 0; col < term_cols; ++col) text = text || views_[start + col].text;
    for (std::size_t index = start; index < start + term_cols; ++index) {
      const CellView& view = views_[index];
      if (text && !view.text && view.nearly_plain) {
        const std::uint32_t colour = ega_palette[view.main_colour];
        // Written to frame_ only. drawn_ keeps the block, which comes back once the row holds no
        // more text.
        frame_[index] = {U' ', colour, colour};
      } else {
        frame_[index] = drawn_[index];
      }
    }
  }
}

int ansi_colour(std::uint8_t ega) {
  // EGA bits: 1 blue, 2 green, 4 red, 8 bright; ANSI: 1 red, 2 green, 4 blue.
  // Brown (EGA 6) thus becomes the dark yellow that terminals show for 3.
  return (ega & 2) | (ega & 1) << 2 | (ega & 4) >> 2 | (ega & 8);
}

std::uint8_t nearest_ega(std::uint32_t rgb) {
  std::uint8_t best = 0;
  for (std::uint8_t i = 1; i < 16; ++i) {
    if (rgb_distance(rgb, ega_palette[i]) < rgb_distance(rgb, ega_palette[best])) best = i;
  }
  return best;
}

std::uint8_t nearest_dark(std::uint8_t ega) {
  // By hue: the same colour without its intensity. By RGB distance alone
  // brown would be the nearest dark colour of dark grey and light red, and
  // light grey that of yellow, since EGA's dark yellow is brown.
  return ega & 7;
}

// Starts at 16 because the first 16 shades differ between terminals. Equal distances keep the
// lower index. 0xAA5500 is nearest to the levels 175, 95, 0, which is 16 + 3 * 36 + 1 * 6 = 130.
int nearest_256(std::uint32_t rgb) {
  int best = 16;
  for (int i = 17; i < 256; ++i) {
    if (rgb_distance(rgb, colour_256(i)) < rgb_distance(rgb, colour_256(best))) best = i;
  }
  return best;
}

std::string colour_parameters(std::uint32_t rgb, bool background, ColourDepth depth) {
  switch (depth) {
    case ColourDepth::truecolor:
      return std::string(background ? "48;2;" : "38;2;") + std::to_string(channel(rgb, 16)) + ';' +
             std::to_string(channel(rgb, 8)) + ';' + std::to_string(channel(rgb, 0));
    case ColourDepth::indexed256:
      return std::string(background ? "48;5;" : "38;5;") + std::to_string(nearest_256(rgb));
    case ColourDepth::ansi16: {
      const int ansi = ansi_colour(nearest_ega(rgb));
      // Bright colours have their own ranges, 90 to 97 and 100 to 107. Bright blue, ANSI 12, is
      // thus 94 as foreground and 104 as background.
      const int base = (ansi & 8) ? (background ? 100 : 90) : (background ? 40 : 30);
      return std::to_string(base + (ansi & 7));
    }
    case ColourDepth::ansi8: {
      const std::uint8_t ega = nearest_ega(rgb);
      if (background) return std::to_string(40 + ansi_colour(nearest_dark(ega)));
      const int ansi = ansi_colour(ega);
      // The 22 switches bold off again; without it a dark colour written after a bright one would
      // stay bright.
      return std::string((ansi & 8) ? "1;" : "22;") + std::to_string(30 + (ansi & 7));
    }
  }
  return "";
}

// Appends one to four bytes by the size of the code, the first byte telling how many follow. The
// upper half block U+2580 takes the three-byte form: E2 96 80.
void append_utf8(std::string& out, char32_t symbol) {
  const auto code = static_cast<std::uint32_t>(symbol);
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Walks the cells in reading order and writes only those that differ, tracking the cursor and both
// colours to leave out any sequence that would change nothing. All of next is remembered
// afterwards, rows above first_row included, so a caller that moves the frame or changes first_row
// needs forget() first.
std::string FrameWriter::update(const TermFrame& next, int top, int left, int first_row) {
  std::string out;
  // Where the cursor stands: unknown at first and at the right margin.
  int cursor_row = -1;
  int cursor_col = -1;
  // No 32-bit colour equals this 64-bit value, so the first cell that needs a colour sets it.
  if (!valid_) fg_ = bg_ = ~0ull;
  for (int row = first_row; row < term_rows; ++row) {
    for (int col = 0; col < term_cols; ++col) {
      const auto index = static_cast<std::size_t>(row * term_cols + col);
      const TermCell& cell = next[index];
      if (valid_ && cell == shown_[index]) continue;
      if (cursor_row != row || cursor_col != col) {
        // On the same row a relative move is shorter than a full address. If columns 3 and 7
        // changed, the cursor stands at 4 after the first, and a move of 3 reaches the second. A
        // gap of 1 is the default and needs no number.
        if (cursor_row == row && cursor_col >= 0 && col > cursor_col) {
          const int gap = col - cursor_col;
          out += "\x1b[";
          if (gap > 1) out += std::to_string(gap);
          out += 'C';
        } else {
          // Terminal positions count from 1, hence the + 1 on both. With top 2 and first_row 5,
          // frame row 7 lands on terminal row 5.
          out += "\x1b[" + std::to_string(top + row - first_row + 1) + ';' +
                 std::to_string(left + col + 1) + 'H';
        }
      }
      std::string parameters;
      // A space shows no foreground, so its colour is not sent and fg_ keeps what the terminal
      // really has set.
      if (cell.symbol != U' ' && cell.foreground != fg_) {
        parameters = colour_parameters(cell.foreground, false, depth_);
        fg_ = cell.foreground;
      }
      if (cell.background != bg_) {
        if (!parameters.empty()) parameters += ';';
        parameters += colour_parameters(cell.background, true, depth_);
        bg_ = cell.background;
      }
      if (!parameters.empty()) out += "\x1b[" + parameters + 'm';
      append_utf8(out, cell.symbol);
      cursor_row = row;
      cursor_col = col + 1;
      // After the last column, terminals differ on whether the cursor waits at the margin or
      // wraps, so the next cell written gets a full address.
      if (cursor_col == term_cols) cursor_row = cursor_col = -1;
    }
  }
  shown_ = next;
  valid_ = true;
  return out;
}

}  // namespace td
