// The figures: the element table, drawing an element, the five figure
// operations and the mirrored bull.
#include <algorithm>

#include "screen/picture_art.hpp"
#include "screen/screen.hpp"

namespace td {
namespace {

PictureLayoutTable build_stored_layout() {
  PictureLayoutTable table{};
  for (int element = 0; element < picture_element_count; ++element) {
    const ElementRect& rect = picture_element_rects[static_cast<std::size_t>(element)];
    table[static_cast<std::size_t>(element)] = {rect.column, rect.row, rect.width, rect.height,
                                                drawn_element_bitmap(element)};
  }
  return table;
}

// The colours of each figure's elements, in drawing order.
constexpr std::uint8_t bear_colours[] = {colour::black, colour::brown, 4};
constexpr std::uint8_t bull_colours[] = {colour::black,      colour::light_grey, colour::light_grey,
                                         colour::light_grey, colour::light_grey, colour::brown,
                                         colour::dark_grey,  colour::dark_grey};
constexpr std::uint8_t newspaper_colours[] = {colour::black, colour::black, colour::black,
                                              colour::black, colour::black};
constexpr std::uint8_t bull_photo_colours[] = {colour::black, colour::white, colour::dark_grey,
                                               colour::brown, colour::yellow};
constexpr std::uint8_t bear_photo_colours[] = {colour::black, colour::light_blue, colour::brown,
                                               colour::light_red};

// The bull fills 18 columns; its mirror image is taken within them.
constexpr int bull_columns = 18;

std::uint8_t reverse_bits(std::uint8_t byte) {
  std::uint8_t reversed = 0;
  for (int bit = 0; bit < 8; ++bit) {
    reversed = static_cast<std::uint8_t>(reversed << 1 | (byte >> bit & 1));
  }
  return reversed;
}

}  // namespace

const PictureLayoutTable& stored_picture_layout() {
  static const PictureLayoutTable table = build_stored_layout();
  return table;
}

void Screen::draw_picture_element() {
  const PictureElement& element = picture_layout[element_index];
  const int column = element.column + picture_origin.column;
  const int row = element.row + picture_origin.row;
  bitmap_source = element.bitmap.data();
  const auto colour = static_cast<std::uint8_t>(picture_colour & 0xFF);
  for (int y = row; y < row + element.height; ++y) {
    blit_bitmap(8 * column, 14 * y, 8 * (column + element.width) - 1, 14 * y + 13, colour);
  }
}

void Screen::draw_elements(const std::uint8_t* colours, int count) {
  for (int i = 0; i < count; ++i) {
    picture_colour = colours[i];
    draw_picture_element();
    ++element_index;
  }
}

void Screen::draw_bear() { draw_elements(bear_colours, static_cast<int>(std::size(bear_colours))); }

void Screen::draw_bull() { draw_elements(bull_colours, static_cast<int>(std::size(bull_colours))); }

void Screen::draw_newspaper_art() {
  draw_elements(newspaper_colours, static_cast<int>(std::size(newspaper_colours)));
}

void Screen::draw_bull_photo() {
  draw_elements(bull_photo_colours, static_cast<int>(std::size(bull_photo_colours)));
}

void Screen::draw_bear_photo() {
  draw_elements(bear_photo_colours, static_cast<int>(std::size(bear_photo_colours)));
}

void Screen::mirror_bull() {
  for (int k = 0; k < bull_element_count; ++k) {
    const PictureElement& source = picture_layout[static_cast<std::size_t>(bull_first_element + k)];
    PictureElement& mirror =
        picture_layout[static_cast<std::size_t>(mirrored_bull_first_element + k)];
    std::vector<std::uint8_t>& bytes = mirrored_bitmaps_[static_cast<std::size_t>(k)];
    const int width = source.width;
    bytes.assign(source.bitmap.size(), 0);
    for (int cell_row = 0; cell_row < source.height; ++cell_row) {
      for (int cell = 0; cell < width; ++cell) {
        const std::size_t from =
            static_cast<std::size_t>((cell_row * width + width - 1 - cell) * 14);
        const std::size_t to = static_cast<std::size_t>((cell_row * width + cell) * 14);
        for (std::size_t line = 0; line < 14; ++line) {
          bytes[to + line] = reverse_bits(source.bitmap[from + line]);
        }
      }
    }
    mirror.column = static_cast<std::uint8_t>(bull_columns - (source.column + source.width));
    mirror.row = source.row;
    mirror.width = source.width;
    mirror.height = source.height;
    mirror.bitmap = bytes;
  }
}

}  // namespace td
