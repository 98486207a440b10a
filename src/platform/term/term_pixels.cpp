// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/term/term_pixels.hpp"

#include <zlib.h>

#include <array>

#include "core/page_pixels.hpp"

namespace td {
namespace {

constexpr std::uint8_t no_pixel = 0xFF;
// Kitty images of the frame's rows: one id each, from here on.
constexpr int first_row_image = 1000;
// The kitty protocol's largest chunk of payload in one command.
constexpr std::size_t kitty_chunk = 4096;

std::string cursor_to(int row, int col) {
  return "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(col + 1) + 'H';
}

// A sixel colour register in percent, as sixel names colours.
int percent(std::uint32_t rgb, int shift) {
  return (static_cast<int>(rgb >> shift & 0xFF) * 100 + 127) / 255;
}

void append_run(std::string& out, char c, int count) {
  if (count >= 4) {
    out += '!' + std::to_string(count) + c;
  } else {
    out.append(static_cast<std::size_t>(count), c);
  }
}

std::string base64(const std::uint8_t* data, std::size_t size) {
  static constexpr char digits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  for (std::size_t i = 0; i < size; i += 3) {
    const std::uint32_t n = static_cast<std::uint32_t>(data[i]) << 16 |
                            (i + 1 < size ? static_cast<std::uint32_t>(data[i + 1]) << 8 : 0) |
                            (i + 2 < size ? data[i + 2] : 0);
    out += digits[n >> 18 & 63];
    out += digits[n >> 12 & 63];
    out += i + 1 < size ? digits[n >> 6 & 63] : '=';
    out += i + 2 < size ? digits[n & 63] : '=';
  }
  return out;
}

}  // namespace

std::vector<std::uint8_t> scaled_cells(const VideoPage& page, int row, int first_col, int last_col,
                                       CellPixels cell, const bool* hole) {
  const int cells = last_col - first_col + 1;
  const int width = cells * cell.width;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width * cell.height));
  std::vector<std::uint8_t> source(static_cast<std::size_t>(cells * cell_width));
  int source_y = -1;
  for (int y = 0; y < cell.height; ++y) {
    // Nearest neighbour: the source pixel under the middle of each pixel.
    const int wanted_y = row * cell_height + (2 * y + 1) * cell_height / (2 * cell.height);
    if (wanted_y != source_y) {
      source_y = wanted_y;
      for (int c = 0; c < cells; ++c) {
        const auto colours = byte_colours(page, source_y * bytes_per_row + first_col + c);
        std::copy(colours.begin(), colours.end(), source.begin() + c * cell_width);
      }
    }
    std::uint8_t* line = out.data() + static_cast<std::ptrdiff_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      const int c = x / cell.width;
      if (hole != nullptr && hole[c]) {
        line[x] = no_pixel;
        continue;
      }
      const int within = (2 * (x % cell.width) + 1) * cell_width / (2 * cell.width);
      line[x] = source[static_cast<std::size_t>(c * cell_width + within)];
    }
  }
  return out;
}

std::string sixel_image(const std::vector<std::uint8_t>& pixels, int width, int height) {
  // Pixel aspect 1:1, no background fill (the pixels left out stay as they
  // are), then the raster size.
  std::string out = "\x1bP0;1;0q\"1;1;" + std::to_string(width) + ';' + std::to_string(height);
  std::array<bool, 16> used{};
  for (const std::uint8_t p : pixels) {
    if (p < 16) used[p] = true;
  }
  for (std::size_t c = 0; c < used.size(); ++c) {
    if (!used[c]) continue;
    const std::uint32_t rgb = ega_palette[c];
    out += '#' + std::to_string(c) + ";2;" + std::to_string(percent(rgb, 16)) + ';' +
           std::to_string(percent(rgb, 8)) + ';' + std::to_string(percent(rgb, 0));
  }
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(width));
  for (int band = 0; band * 6 < height; ++band) {
    if (band > 0) out += '-';
    std::array<bool, 16> in_band{};
    for (int y = band * 6; y < std::min(height, band * 6 + 6); ++y) {
      for (int x = 0; x < width; ++x) {
        const std::uint8_t p = pixels[static_cast<std::size_t>(y * width + x)];
        if (p < 16) in_band[p] = true;
      }
    }
    bool first_colour = true;
    for (std::uint8_t colour = 0; colour < 16; ++colour) {
      if (!in_band[colour]) continue;
      std::fill(bits.begin(), bits.end(), 0);
      int last = -1;  // the last column with a pixel of this colour
      for (int k = 0; k < 6 && band * 6 + k < height; ++k) {
        const std::uint8_t* line =
            pixels.data() + static_cast<std::ptrdiff_t>(band * 6 + k) * width;
        for (int x = 0; x < width; ++x) {
          if (line[x] == colour) {
            bits[static_cast<std::size_t>(x)] |= static_cast<std::uint8_t>(1 << k);
            last = std::max(last, x);
          }
        }
      }
      if (!first_colour) out += '$';
      first_colour = false;
      out += '#' + std::to_string(colour);
      char run_char = 0;
      int run = 0;
      for (int x = 0; x <= last; ++x) {
        const char c = static_cast<char>(63 + bits[static_cast<std::size_t>(x)]);
        if (c == run_char) {
          ++run;
          continue;
        }
        append_run(out, run_char, run);
        run_char = c;
        run = 1;
      }
      append_run(out, run_char, run);
    }
  }
  out += "\x1b\\";
  return out;
}

std::string kitty_image(const std::vector<std::uint8_t>& pixels, int width, int height, int id) {
  std::vector<std::uint8_t> rgba(pixels.size() * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    if (pixels[i] >= 16) continue;  // transparent: all four bytes 0
    const std::uint32_t rgb = ega_palette[pixels[i]];
    rgba[i * 4] = static_cast<std::uint8_t>(rgb >> 16);
    rgba[i * 4 + 1] = static_cast<std::uint8_t>(rgb >> 8);
    rgba[i * 4 + 2] = static_cast<std::uint8_t>(rgb);
    rgba[i * 4 + 3] = 0xFF;
  }
  uLongf packed_size = compressBound(static_cast<uLong>(rgba.size()));
  std::vector<std::uint8_t> packed(packed_size);
  compress2(packed.data(), &packed_size, rgba.data(), static_cast<uLong>(rgba.size()), 6);
  const std::string payload = base64(packed.data(), packed_size);
  std::string out;
  std::size_t at = 0;
  do {
    const std::size_t size = std::min(kitty_chunk, payload.size() - at);
    const bool more = at + size < payload.size();
    out += "\x1b_G";
    if (at == 0) {
      out += "a=T,f=32,o=z,s=" + std::to_string(width) + ",v=" + std::to_string(height) +
             ",i=" + std::to_string(id) + ",p=1,C=1,q=2,";
    }
    out += more ? "m=1;" : "m=0;";
    out.append(payload, at, size);
    out += "\x1b\\";
    at += size;
  } while (at < payload.size());
  return out;
}

std::string kitty_delete(int id) { return "\x1b_Ga=d,d=I,i=" + std::to_string(id) + ",q=2\x1b\\"; }

std::string kitty_delete_all() { return "\x1b_Ga=d,d=A,q=2\x1b\\"; }

bool PixelPainter::in_pixels(const CellView& view, bool last_row) const {
  if (graphics_ == Graphics::sixel && last_row) return false;
  // Text on a picture (a bar's edge under it) is drawn in pixels over its
  // character, which a character cell would show on the main colour alone.
  if (view.text) return view.on_picture;
  // In sixel a cell of one colour is a space on that colour where that is
  // exact, in 24-bit colour; with fewer colours the terminal's shades are
  // not the EGA ones (the cube's 175 is not 170), and a plain cell beside a
  // picture would show a seam. Kitty's images are compressed, so a plain
  // cell costs next to nothing there and is drawn in pixels too.
  if (view.uniform && graphics_ == Graphics::sixel && depth_ == ColourDepth::truecolor) {
    return false;
  }
  return true;
}

std::string PixelPainter::update(const VideoPage& page, const CellMap<CellView>& views,
                                 const CellMap<bool>& changed, int top, int left, int first_row,
                                 int bottom_row) {
  std::string out;
  for (int row = first_row; row < term_rows; ++row) {
    const int terminal_row = top + row - first_row;
    const bool last_row = terminal_row == bottom_row;
    const auto start = static_cast<std::size_t>(row * term_cols);
    std::array<bool, term_cols> pixels{};
    bool row_changed = !valid_;
    bool any_pixels = false;
    for (int col = 0; col < term_cols; ++col) {
      pixels[static_cast<std::size_t>(col)] = in_pixels(views[start + col], last_row);
      any_pixels = any_pixels || pixels[static_cast<std::size_t>(col)];
      row_changed = row_changed || changed[start + col];
    }
    if (graphics_ == Graphics::kitty) {
      if (!row_changed) continue;
      if (row_shown_[static_cast<std::size_t>(row)]) out += kitty_delete(first_row_image + row);
      row_shown_[static_cast<std::size_t>(row)] = any_pixels;
      if (!any_pixels) continue;
      std::array<bool, term_cols> hole{};
      for (std::size_t col = 0; col < hole.size(); ++col) hole[col] = !pixels[col];
      out += cursor_to(terminal_row, left);
      out += kitty_image(scaled_cells(page, row, 0, term_cols - 1, cell_, hole.data()),
                         term_cols * cell_.width, cell_.height, first_row_image + row);
      continue;
    }
    // Sixel: an image for every run of cells to draw.
    for (int col = 0; col < term_cols;) {
      const auto draws = [&](int c) {
        return pixels[static_cast<std::size_t>(c)] && (!valid_ || changed[start + c]);
      };
      if (!draws(col)) {
        ++col;
        continue;
      }
      int end = col;
      while (end + 1 < term_cols && draws(end + 1)) ++end;
      out += cursor_to(terminal_row, left + col);
      out += sixel_image(scaled_cells(page, row, col, end, cell_), (end - col + 1) * cell_.width,
                         cell_.height);
      col = end + 1;
    }
  }
  valid_ = true;
  return out;
}

std::string PixelPainter::forget() {
  valid_ = false;
  if (graphics_ != Graphics::kitty) return "";
  row_shown_ = {};
  return kitty_delete_all();
}

}  // namespace td
