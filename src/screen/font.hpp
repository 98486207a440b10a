// SPDX-License-Identifier: GPL-3.0-or-later
// The game's 8 x 14 font: one glyph for every character code 0 to 126.
#pragma once

#include <array>
#include <cstdint>

#include "core/video_pages.hpp"

namespace td {

constexpr int glyph_rows = cell_height;
constexpr int font_glyph_count = 127;
// Code 126 is the solid block that the dialogues use to erase a cell.
constexpr std::uint8_t solid_block_code = 126;

// Byte r is pixel row r from the top; bit 7 is the leftmost pixel.
using Glyph = std::array<std::uint8_t, glyph_rows>;
using FontTable = std::array<Glyph, font_glyph_count>;

const FontTable& font_table();

}  // namespace td
