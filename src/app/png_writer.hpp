// SPDX-License-Identifier: GPL-3.0-or-later
// Writing PNG pictures: a page in the default EGA palette, and any picture
// of 8-bit RGBA pixels.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/video_pages.hpp"

namespace td {

// The PNG file's bytes: 640 x 350, 4-bit indexed colour.
std::vector<unsigned char> encode_page_png(const VideoPage& page);

// The PNG file's bytes of width x height pixels, row by row from the top,
// each 0xAARRGGBB: 8-bit RGBA.
std::vector<unsigned char> encode_rgba_png(int width, int height,
                                           std::span<const std::uint32_t> pixels);

}  // namespace td
