// SPDX-License-Identifier: GPL-3.0-or-later
// The picture cells as real pixels, for terminals that show images: sixel
// graphics or the kitty graphics protocol. Every pixel of a cell is its
// page's pixel, scaled (nearest neighbour) from the game's 8 x 14 to the
// terminal's cell size; text cells are left to the characters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/video_pages.hpp"
#include "platform/term/term_caps.hpp"
#include "platform/term/term_render.hpp"

namespace td {

// The pixels of cells first_col to last_col of a row of the page, scaled to
// cells of the given size, as EGA colour indices in rows; a cell whose
// entry in hole is set comes out as 0xFF (transparent), when hole is given.
std::vector<std::uint8_t> scaled_cells(const VideoPage& page, int row, int first_col, int last_col,
                                       CellPixels cell, const bool* hole = nullptr);

// One sixel image of width x height pixels (EGA indices, 0xFF for none),
// with the EGA palette in colour registers 0 to 15; pixels left out are
// transparent.
std::string sixel_image(const std::vector<std::uint8_t>& pixels, int width, int height);

// The kitty graphics protocol's commands that show an image of width x
// height pixels (RGBA, compressed) at the cursor as image id, without
// moving the cursor; and that delete one, or all. The image lies over the
// cells (kitty's own order), its text cells transparent: under the text,
// kitty blends an image with the cells' background colours.
std::string kitty_image(const std::vector<std::uint8_t>& pixels, int width, int height, int id);
std::string kitty_delete(int id);
std::string kitty_delete_all();

// Draws the picture cells of each frame as pixels, and again only those
// whose pixels changed.
class PixelPainter {
 public:
  PixelPainter(Graphics graphics, CellPixels cell, ColourDepth depth)
      : graphics_(graphics), cell_(cell), depth_(depth) {}

  // Whether the cell is drawn in pixels, given what it is and whether it is
  // on the terminal's last row (where a sixel image would scroll the
  // screen, so sixel leaves it to the blocks). Text is a character, but on
  // a picture. In sixel a cell of one colour is a space on that colour
  // where the terminal shows colours exactly (24-bit).
  bool in_pixels(const CellView& view, bool last_row) const;

  // The bytes that draw the cells of rows first_row to 24 that changed
  // (all after forget()), the frame's (first_row, 0) at the terminal's
  // (top, left); bottom_row is the terminal's last row.
  std::string update(const VideoPage& page, const CellMap<CellView>& views,
                     const CellMap<bool>& changed, int top, int left, int first_row,
                     int bottom_row);
  // The terminal was cleared: everything is drawn again (kitty: its images
  // deleted first).
  std::string forget();
  Graphics graphics() const { return graphics_; }
  CellPixels cell() const { return cell_; }
  void set_cell(CellPixels cell) { cell_ = cell; }

 private:
  Graphics graphics_;
  CellPixels cell_;
  ColourDepth depth_;
  bool valid_ = false;
  std::array<bool, term_rows> row_shown_{};  // kitty: the row has an image
};

}  // namespace td
