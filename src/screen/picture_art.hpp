// SPDX-License-Identifier: GPL-3.0-or-later
// Where the figures' elements stand and the pixel art drawn for them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "screen/pictures.hpp"

namespace td {

// The first element of each figure; a figure's elements follow one another.
constexpr int bear_first_element = 0;
constexpr int bull_first_element = 3;
constexpr int mirrored_bull_first_element = 11;
constexpr int newspaper_art_first_element = 19;
constexpr int bull_photo_first_element = 24;
constexpr int bear_photo_first_element = 29;

// An element's rectangle: its top-left cell relative to the figure's origin
// and its size in cells.
struct ElementRect {
  std::uint8_t column;
  std::uint8_t row;
  std::uint8_t width;
  std::uint8_t height;
};

// The rectangles of all 33 elements, by element number: the top-left cell
// relative to the figure's origin, and the size in cells.
// clang-format off
constexpr std::array<ElementRect, picture_element_count> picture_element_rects = {{
    { 0, 0, 19, 11},  //  0 bear: black outline
    { 0, 0, 19, 11},  //  1 bear: brown fur with the half-tone belly
    { 6, 4,  2,  2},  //  2 bear: red open mouth
    { 0, 0, 18,  8},  //  3 bull: black outline
    { 3, 4, 11,  2},  //  4 bull: light-grey chest and belly
    {11, 2,  7,  2},  //  5 bull: light-grey muzzle and throat
    { 4, 1,  3,  1},  //  6 bull: light-grey tuft of the tail
    {13, 1,  3,  1},  //  7 bull: light-grey forelock between the horns
    { 0, 1, 18,  6},  //  8 bull: brown body
    {12, 0,  5,  3},  //  9 bull: dark-grey horns
    { 1, 5,  9,  3},  // 10 bull: dark-grey hooves
    { 0, 0, 18,  8},  // 11 mirrored bull: element 3 mirrored within the bull's 18 columns
    { 4, 4, 11,  2},  // 12 mirrored bull: element 4
    { 0, 2,  7,  2},  // 13 mirrored bull: element 5
    {11, 1,  3,  1},  // 14 mirrored bull: element 6
    { 2, 1,  3,  1},  // 15 mirrored bull: element 7
    { 0, 1, 18,  6},  // 16 mirrored bull: element 8
    { 1, 0,  5,  3},  // 17 mirrored bull: element 9
    { 8, 5,  9,  3},  // 18 mirrored bull: element 10
    { 0, 0, 38,  2},  // 19 newspaper: the masthead lettering
    {24, 5, 14,  6},  // 20 newspaper: the double-lined photo frame
    { 0, 5,  7,  6},  // 21 newspaper: first column of newsprint
    { 8, 5,  7,  6},  // 22 newspaper: second column
    {16, 5,  7,  6},  // 23 newspaper: third column
    { 0, 0, 12,  4},  // 24 bull portrait: black outline
    { 2, 0,  5,  4},  // 25 bull portrait: white eyes, teeth and highlights
    { 3, 0,  4,  3},  // 26 bull portrait: dark-grey horns
    { 2, 0, 10,  4},  // 27 bull portrait: brown head and shoulders
    { 4, 3,  3,  1},  // 28 bull portrait: yellow bow tie
    { 2, 0,  9,  4},  // 29 bear portrait: black outline
    { 2, 2,  9,  2},  // 30 bear portrait: light-blue jacket
    { 4, 0,  5,  3},  // 31 bear portrait: brown head
    { 5, 2,  4,  2},  // 32 bear portrait: light-red tie and pocket square
}};
// clang-format on

// Bytes of an element's bitmap: 14 per cell.
constexpr std::size_t element_bitmap_size(const ElementRect& rect) {
  return std::size_t{rect.width} * rect.height * 14;
}

// The bitmap of an element, from the pixel art.
std::span<const std::uint8_t> element_bitmap_of(int element);

}  // namespace td
