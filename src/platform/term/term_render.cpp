#include "platform/term/term_render.hpp"

#include <algorithm>
#include <limits>

#include "core/page_pixels.hpp"
#include "screen/font.hpp"

namespace td {
namespace {

constexpr int upper_rows = cell_height / 2;

constexpr std::array<char32_t, 16> block_symbols = {
    U' ',      U'\u2598', U'\u259D', U'\u2580', U'\u2596', U'\u258C', U'\u259E', U'\u259B',
    U'\u2597', U'\u259A', U'\u2590', U'\u259C', U'\u2584', U'\u2599', U'\u259F', U'\u2588'};

constexpr int channel(std::uint32_t rgb, int shift) {
  return static_cast<int>(rgb >> shift & 0xFF);
}

// Squared distance between two EGA colours, in RGB.
constexpr int colour_distance(int a, int b) {
  int sum = 0;
  for (const int shift : {16, 8, 0}) {
    const int d = channel(ega_palette[a], shift) - channel(ega_palette[b], shift);
    sum += d * d;
  }
  return sum;
}

constexpr auto distances = [] {
  std::array<std::array<int, 16>, 16> table{};
  for (int a = 0; a < 16; ++a) {
    for (int b = 0; b < 16; ++b) table[a][b] = colour_distance(a, b);
  }
  return table;
}();

int quadrant_of(int x, int y) { return (x >= cell_width / 2 ? 1 : 0) | (y >= upper_rows ? 2 : 0); }

}  // namespace

char32_t block_symbol(int pattern) { return block_symbols[static_cast<std::size_t>(pattern & 15)]; }

TermCell block_cell(const std::array<std::uint8_t, 8 * 14>& pixels) {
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
  for (std::size_t q = 0; q < 4; ++q) {
    for (int candidate = 0; candidate < 16; ++candidate) {
      int sum = 0;
      for (int c = 0; c < 16; ++c)
        sum += counts[q][static_cast<std::size_t>(c)] * distances[c][candidate];
      cost[q][static_cast<std::size_t>(candidate)] = sum;
    }
  }
  int best_error = std::numeric_limits<int>::max();
  std::array<std::uint8_t, 4> best{};  // the colour of each quadrant
  for (int a = 0; a < 16; ++a) {
    for (int b = a; b < 16; ++b) {
      int error = 0;
      std::array<std::uint8_t, 4> choice{};
      for (std::size_t q = 0; q < 4; ++q) {
        const int error_a = cost[q][static_cast<std::size_t>(a)];
        const int error_b = cost[q][static_cast<std::size_t>(b)];
        choice[q] = static_cast<std::uint8_t>(error_b < error_a ? b : a);
        error += std::min(error_a, error_b);
      }
      if (error < best_error) {
        best_error = error;
        best = choice;
      }
    }
  }
  TermCell cell;
  cell.background = best[0];
  cell.foreground = best[0];
  int pattern = 0;
  for (std::size_t q = 1; q < 4; ++q) {
    if (best[q] != best[0]) {
      pattern |= 1 << q;
      cell.foreground = best[q];
    }
  }
  cell.symbol = block_symbol(pattern);
  return cell;
}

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

TermCell TermRenderer::render_cell(const VideoPage& page, int row, int col) const {
  std::array<std::uint8_t, 8 * 14> pixels{};
  for (int y = 0; y < cell_height; ++y) {
    const auto colours = byte_colours(page, (row * cell_height + y) * bytes_per_row + col);
    std::copy(colours.begin(), colours.end(), pixels.begin() + y * cell_width);
  }
  const CellReading reading = reader_.read_cell(page, row, col);
  if (reading.character == ' ') return block_cell(pixels);

  std::array<int, 16> others{};
  for (const std::uint8_t colour : pixels) {
    if (colour != reading.colour) ++others[colour];
  }
  std::uint8_t background = 0;
  for (std::uint8_t colour = 1; colour < 16; ++colour) {
    if (others[colour] > others[background]) background = colour;
  }
  return {static_cast<char32_t>(reading.character), reading.colour, background};
}

const TermFrame& TermRenderer::render(const VideoPage& page) {
  for (int row = 0; row < term_rows; ++row) {
    for (int col = 0; col < term_cols; ++col) {
      const auto index = static_cast<std::size_t>(row * term_cols + col);
      const CellBytes bytes = cell_bytes(page, row, col);
      if (seen_valid_ && bytes == seen_[index]) continue;
      seen_[index] = bytes;
      frame_[index] = render_cell(page, row, col);
    }
  }
  seen_valid_ = true;
  return frame_;
}

int ansi_colour(std::uint8_t ega) {
  // EGA bits: 1 blue, 2 green, 4 red, 8 bright; ANSI: 1 red, 2 green, 4 blue.
  // Brown (EGA 6) thus becomes the dark yellow that terminals show for 3.
  return (ega & 2) | (ega & 1) << 2 | (ega & 4) >> 2 | (ega & 8);
}

std::string colour_parameters(std::uint8_t colour, bool background, ColourDepth depth) {
  if (depth == ColourDepth::truecolor) {
    const std::uint32_t rgb = ega_palette[colour & 15];
    return std::string(background ? "48;2;" : "38;2;") + std::to_string(channel(rgb, 16)) + ';' +
           std::to_string(channel(rgb, 8)) + ';' + std::to_string(channel(rgb, 0));
  }
  const int ansi = ansi_colour(colour & 15);
  const int base = (ansi & 8) ? (background ? 100 : 90) : (background ? 40 : 30);
  return std::to_string(base + (ansi & 7));
}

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

std::string FrameWriter::update(const TermFrame& next, int top, int left) {
  std::string out;
  // Where the cursor stands: unknown at first and at the right margin.
  int cursor_row = -1;
  int cursor_col = -1;
  if (!valid_) fg_ = bg_ = -1;
  for (int row = 0; row < term_rows; ++row) {
    for (int col = 0; col < term_cols; ++col) {
      const auto index = static_cast<std::size_t>(row * term_cols + col);
      const TermCell& cell = next[index];
      if (valid_ && cell == shown_[index]) continue;
      if (cursor_row != row || cursor_col != col) {
        if (cursor_row == row && cursor_col >= 0 && col > cursor_col) {
          const int gap = col - cursor_col;
          out += "\x1b[";
          if (gap > 1) out += std::to_string(gap);
          out += 'C';
        } else {
          out +=
              "\x1b[" + std::to_string(top + row + 1) + ';' + std::to_string(left + col + 1) + 'H';
        }
      }
      std::string parameters;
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
      if (cursor_col == term_cols) cursor_row = cursor_col = -1;
    }
  }
  shown_ = next;
  valid_ = true;
  return out;
}

}  // namespace td
