// SPDX-License-Identifier: GPL-3.0-or-later
// The screen PNGs that --screens writes, read back for tests that hold what
// a window or a terminal shows to the headless runner's pixels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace td::testing {

struct ScreenPng {
  int width = 0;
  int height = 0;
  std::string palette;                // three bytes (red, green, blue) a colour
  std::vector<std::uint8_t> indices;  // a pixel's colour in the palette, row by row
};

// Reads a screen PNG as the game writes it (4-bit indexed, no filters);
// expects it to be one.
ScreenPng read_screen_png(const std::filesystem::path& path);

// The EGA colour nearest a screenshot's pixel (three bytes: red, green,
// blue): a terminal may show a colour a little off, as sixel names its
// colours in whole percent and shows AA as AB.
std::uint8_t nearest_ega(const std::uint8_t* rgb);

}  // namespace td::testing
