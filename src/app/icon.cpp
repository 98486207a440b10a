// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/icon.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "core/video_pages.hpp"
#include "screen/screen.hpp"

namespace td {
namespace {

constexpr Figure icon_figure_drawn = Figure::bull_photo;
constexpr FigurePlace icon_figure_place = FigurePlace::bull_photo;
// The photo's ground, which shows through where the art leaves a pixel
// open inside the outline (between the left ear and its horn).
constexpr int icon_ground = colour::light_grey;

// The part of the portrait that the icon shows, in pixels from the
// figure's origin, corners included: the head with its horns, centred, and
// the shoulders down to the bow tie.
constexpr int crop_left = 12;
constexpr int crop_top = 0;
constexpr int crop_right = 68;
constexpr int crop_bottom = 55;

constexpr int open = -2;  // not drawn, not yet known to be outside

// The 350 lines of a page fill the height of a 4:3 screen, as 480 would.
constexpr double pixel_height = 480.0 / 350.0;
// The empty border around the figure: a pixel for every 32 of the icon's
// side, in whole pixels so that the figure's edges fall on pixel edges.
constexpr int border_per_pixels = 32;

}  // namespace

FigurePixels icon_figure() {
  // The figure drawn on black and on white: a pixel it draws is the same
  // on both, a pixel it leaves open is not.
  auto on_black = std::make_unique<Screen>();
  auto on_white = std::make_unique<Screen>();
  on_white->fill_rect(0, 0, screen_width - 1, screen_height - 1, colour::white, 0xFF);
  on_black->draw_figure(icon_figure_drawn, icon_figure_place);
  on_white->draw_figure(icon_figure_drawn, icon_figure_place);
  const VideoPage& black = on_black->pages[0];
  const VideoPage& white = on_white->pages[0];
  const FigureOrigin origin = origin_of(icon_figure_place);
  const int left = origin.column * cell_width + crop_left;
  const int top = origin.row * cell_height + crop_top;

  FigurePixels figure;
  figure.width = crop_right - crop_left + 1;
  figure.height = crop_bottom - crop_top + 1;
  figure.colours.assign(static_cast<std::size_t>(figure.width * figure.height), open);
  std::vector<std::pair<int, int>> outside;
  for (int y = 0; y < figure.height; ++y) {
    for (int x = 0; x < figure.width; ++x) {
      const std::uint8_t colour = black.pixel(left + x, top + y);
      if (colour == white.pixel(left + x, top + y)) figure.set(x, y, colour);
      const bool edge = x == 0 || y == 0 || x == figure.width - 1 || y == figure.height - 1;
      if (edge && figure.at(x, y) == open) outside.emplace_back(x, y);
    }
  }
  // The open pixels that the figure's outline does not enclose are outside
  // it; those inside show the ground the figure stands on in the game.
  for (const auto& [x, y] : outside) figure.set(x, y, transparent);
  while (!outside.empty()) {
    const auto [x, y] = outside.back();
    outside.pop_back();
    for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
      const int nx = x + dx;
      const int ny = y + dy;
      if (nx < 0 || ny < 0 || nx >= figure.width || ny >= figure.height) continue;
      if (figure.at(nx, ny) != open) continue;
      figure.set(nx, ny, transparent);
      outside.emplace_back(nx, ny);
    }
  }
  for (int& colour : figure.colours) {
    if (colour == open) colour = icon_ground;
  }
  return figure;
}

IconPicture draw_icon(int size) {
  if (size < 1) throw std::invalid_argument("an icon needs at least one pixel");
  const FigurePixels figure = icon_figure();
  // Icon pixels per figure pixel, across and down.
  const int border = size / border_per_pixels;
  const double inner = size - 2 * border;
  const double across = std::min(inner / figure.width, inner / (figure.height * pixel_height));
  const double down = across * pixel_height;
  const double left = std::round((size - figure.width * across) / 2);
  const double top = std::round((size - figure.height * down) / 2);

  IconPicture icon{size, std::vector<std::uint32_t>(static_cast<std::size_t>(size) * size, 0)};
  for (int y = 0; y < size; ++y) {
    // The figure's rows under this icon row, and how much of each.
    const double from_y = (y - top) / down;
    const double to_y = (y + 1 - top) / down;
    for (int x = 0; x < size; ++x) {
      const double from_x = (x - left) / across;
      const double to_x = (x + 1 - left) / across;
      std::array<double, 3> colour{};
      double covered = 0;
      for (int fy = std::max(0, static_cast<int>(std::floor(from_y)));
           fy < std::min(figure.height, static_cast<int>(std::ceil(to_y))); ++fy) {
        const double share_y = std::min<double>(to_y, fy + 1) - std::max<double>(from_y, fy);
        for (int fx = std::max(0, static_cast<int>(std::floor(from_x)));
             fx < std::min(figure.width, static_cast<int>(std::ceil(to_x))); ++fx) {
          const int index = figure.at(fx, fy);
          if (index == transparent) continue;
          const double share =
              share_y * (std::min<double>(to_x, fx + 1) - std::max<double>(from_x, fx));
          const std::uint32_t rgb = ega_palette[static_cast<std::size_t>(index)];
          for (int c = 0; c < 3; ++c) colour[c] += share * (rgb >> (16 - 8 * c) & 0xFF);
          covered += share;
        }
      }
      if (covered <= 0) continue;
      const double area = (to_x - from_x) * (to_y - from_y);
      const auto alpha =
          static_cast<std::uint32_t>(std::lround(255 * std::min(1.0, covered / area)));
      std::uint32_t pixel = alpha << 24;
      for (int c = 0; c < 3; ++c) {
        pixel |= static_cast<std::uint32_t>(std::lround(colour[c] / covered)) << (16 - 8 * c);
      }
      icon.pixels[static_cast<std::size_t>(y) * size + x] = pixel;
    }
  }
  return icon;
}

}  // namespace td
