// SPDX-License-Identifier: GPL-3.0-or-later
// The finished street scene at the points where its tables fix the pixels.
#include <gtest/gtest.h>

#include "screen/screen.hpp"

namespace td {
namespace {

class CityScene : public ::testing::Test {
 protected:
  CityScene() {
    screen.draw_scene_background();
    screen.draw_city_scene();
  }
  std::uint8_t at(int x, int y) const { return screen.pages[0].pixel(x, y); }
  Screen screen;
};

TEST_F(CityScene, KnownPixels) {
  struct Point {
    int x, y;
    std::uint8_t colour;
  };
  const Point points[] = {
      {320, 200, colour::black},      // the corner's edge
      {300, 150, colour::dark_grey},  // the left wall's checkerboard
      {301, 150, colour::light_grey}, {300, 151, colour::light_grey},
      {400, 150, colour::dark_grey},  // a solid wall of the right row
      {512, 73, colour::black},       // the vertical line 37 ends on the horizontal line 46
      {511, 73, colour::black},       {504, 73, colour::black},
      {320, 38, colour::black},      // the corner's roof point
      {5, 300, colour::light_grey},  // the pavement
      {5, 20, colour::light_blue},   // the sky
  };
  for (const Point& p : points) EXPECT_EQ(at(p.x, p.y), p.colour) << p.x << "," << p.y;
}

TEST_F(CityScene, FootOfTheLeftRowIsADarkGreyCheckerboardOverTheGround) {
  // Between row 184 and the wall line from (0, 184) to (320, 210), where no
  // wall stands in front, the upper-right wedge 0 dithers the ground.
  for (int y = 186; y <= 188; ++y) {
    for (int x = 60; x <= 78; ++x) {
      const std::uint8_t expected = (x + y) % 2 == 0 ? colour::dark_grey : colour::light_grey;
      EXPECT_EQ(at(x, y), expected) << x << "," << y;
    }
  }
}

TEST_F(CityScene, TheSceneIsDrawnTheSameEveryTime) {
  const VideoPage first = screen.pages[0];
  screen.draw_city_scene();
  EXPECT_EQ(screen.pages[0].planes, first.planes);
}

}  // namespace
}  // namespace td
