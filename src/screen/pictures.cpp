// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing the figures: each element of a figure in its colour, cell row by
// cell row, from where the figure stands.
#include "screen/pictures.hpp"

#include <array>

#include "screen/picture_art.hpp"
#include "screen/screen.hpp"

namespace td {
namespace {

// The colours of each figure's elements, in drawing order.
constexpr std::uint8_t bear_colours[] = {colour::black, colour::brown, colour::red};
// One colour for each of elements 3 to 10, in that order. The mirrored bull uses the same list, so
// its elements 11 to 18 must keep the same sequence.
constexpr std::uint8_t bull_colours[] = {colour::black,      colour::light_grey, colour::light_grey,
                                         colour::light_grey, colour::light_grey, colour::brown,
                                         colour::dark_grey,  colour::dark_grey};
// The length of a colour list is also the number of elements drawn: five here, for elements 19 to
// 23.
constexpr std::uint8_t newspaper_colours[] = {colour::black, colour::black, colour::black,
                                              colour::black, colour::black};
constexpr std::uint8_t bull_photo_colours[] = {colour::black, colour::white, colour::dark_grey,
                                               colour::brown, colour::yellow};
constexpr std::uint8_t bear_photo_colours[] = {colour::black, colour::light_blue, colour::brown,
                                               colour::light_red};

// By Figure.
constexpr std::array<FigureElements, 6> FigureTable = {{
    {bear_first_element, bear_colours},
    {bull_first_element, bull_colours},
    {mirrored_bull_first_element, bull_colours},
    {newspaper_art_first_element, newspaper_colours},
    {bull_photo_first_element, bull_photo_colours},
    {bear_photo_first_element, bear_photo_colours},
}};

// By FigurePlace: column, row.
// clang-format off
constexpr std::array<FigureOrigin, 8> PictureOrigins = {{
    { 1, 12},  // title_bull
    {48,  7},  // session_mirrored_bull
    { 1, 13},  // new_game_bull
    {58, 14},  // title_bear
    {48,  7},  // session_bear
    {21, 13},  // newspaper_art
    {46, 19},  // bull_photo
    {46, 19},  // bear_photo
}};
// clang-format on

std::array<PictureElement, picture_element_count> build_element_table() {
  std::array<PictureElement, picture_element_count> table{};
  for (std::size_t element = 0; element < table.size(); ++element) {
    const ElementRect& rect = picture_element_rects[element];
    // Joins the rectangle with its bitmap, so that drawing needs only this one table.
    table[element] = {rect.column, rect.row, rect.width, rect.height,
                      element_bitmap_of(static_cast<int>(element))};
  }
  return table;
}

// Filled during static initialization, as element_bitmap_of() is not constexpr. A figure drawn
// from another file's static initializer could find the table still empty.
const std::array<PictureElement, picture_element_count> ElementTable = build_element_table();

}  // namespace

FigureElements elements_of(Figure figure) { return FigureTable[static_cast<std::size_t>(figure)]; }

const PictureElement& picture_element(int element) {
  return ElementTable[static_cast<std::size_t>(element)];
}

FigureOrigin origin_of(FigurePlace place) {
  return PictureOrigins[static_cast<std::size_t>(place)];
}

void Screen::draw_figure(Figure figure, FigurePlace place) {
  // While composing later only the request is kept, not its many bitmaps. The values go by
  // position into KeptDrawing, with the figure in x1 and the place in y1.
  if (composing_later_) {
    return keep({KeptDrawing::Kind::figure, 0, 0, static_cast<std::int16_t>(figure),
                 static_cast<std::int16_t>(place), 0, 0, 0, nullptr});
  }
  const FigureElements elements = elements_of(figure);
  const FigureOrigin origin = origin_of(place);
  // The order matters: a later element paints over the pixels it shares with earlier ones.
  for (std::size_t i = 0; i < elements.colours.size(); ++i) {
    const PictureElement& element = picture_element(elements.first + static_cast<int>(i));
    const int column = element.column + origin.column;
    const int row = element.row + origin.row;
    // Runs on through the whole element: each blit_bitmap() call returns where the next cell row's
    // bytes begin, so no row may be skipped.
    const std::uint8_t* bytes = element.bitmap.data();
    for (int y = row; y < row + element.height; ++y) {
      // Both corners are included, hence the - 1 and the + 13. For the bear's mouth at title_bear,
      // column 6 + 58 = 64 and row 4 + 14 = 18: the first call covers x 512 to 527 and y 252 to
      // 265, using 2 x 14 = 28 bytes.
      bytes = blit_bitmap(cell_width * column, cell_height * y,
                          cell_width * (column + element.width) - 1, cell_height * y + 13, bytes,
                          elements.colours[i]);
    }
  }
}

}  // namespace td
