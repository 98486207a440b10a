// Writing a page as a PNG picture in the default EGA palette.
#pragma once

#include <string>
#include <vector>

#include "core/video_pages.hpp"

namespace td {

// The PNG file's bytes: 640 x 350, 4-bit indexed colour.
std::vector<unsigned char> encode_page_png(const VideoPage& page);

}  // namespace td
