// SPDX-License-Identifier: GPL-3.0-or-later
// The bull of the title screen, drawn with the game's own screen code, for
// the browser version's icons: run under Node at build time
// (tools/build-web), it prints the figure's pixels, one line a row, one
// character a pixel: the colour index in hex, or '.' where the figure
// draws nothing. The site's build turns them into the icon files.
#include <cstdio>
#include <memory>
#include <string>

#include "core/video_pages.hpp"
#include "screen/screen.hpp"

namespace {

// Two backgrounds of colours the bull has none of: a pixel that differs
// between them is background in both.
constexpr std::uint8_t first_ground = td::colour::blue;
constexpr std::uint8_t second_ground = td::colour::yellow;

struct Bounds {
  int left = td::screen_width;
  int top = td::screen_height;
  int right = -1;
  int bottom = -1;
};

}  // namespace

int main() {
  auto screen = std::make_unique<td::Screen>();
  const std::uint8_t grounds[] = {first_ground, second_ground};
  for (int page = 0; page < td::page_count; ++page) {
    screen->draw_page = page;
    screen->fill_rect(0, 0, td::screen_width - 1, td::screen_height - 1, grounds[page], 0xFF);
    screen->draw_figure(td::Figure::bull, td::FigurePlace::title_bull);
  }
  const td::VideoPage& first = screen->pages[0];
  const td::VideoPage& second = screen->pages[1];
  const auto drawn = [&](int x, int y) { return first.pixel(x, y) == second.pixel(x, y); };

  Bounds bounds;
  for (int y = 0; y < td::screen_height; ++y) {
    for (int x = 0; x < td::screen_width; ++x) {
      if (!drawn(x, y)) continue;
      if (x < bounds.left) bounds.left = x;
      if (x > bounds.right) bounds.right = x;
      if (y < bounds.top) bounds.top = y;
      if (y > bounds.bottom) bounds.bottom = y;
    }
  }
  if (bounds.right < 0) {
    std::fputs("web-icons: the bull draws no pixel\n", stderr);
    return 1;
  }
  for (int y = bounds.top; y <= bounds.bottom; ++y) {
    std::string row;
    for (int x = bounds.left; x <= bounds.right; ++x) {
      row += drawn(x, y) ? "0123456789abcdef"[first.pixel(x, y)] : '.';
    }
    std::puts(row.c_str());
  }
  return 0;
}
