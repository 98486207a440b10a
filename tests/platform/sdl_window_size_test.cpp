// The size the window opens at: the scale asked for, or the largest that
// fits the screen's usable area, and never larger than that area.
#include "platform/sdl/sdl_window_size.hpp"

#include <gtest/gtest.h>

namespace td {
namespace {

constexpr Area tall{640, 480};    // the 4:3 picture
constexpr Area square{640, 350};  // --aspect square

TEST(SdlWindowSize, TheScaleAskedForOrTheLargestThatFits) {
  const struct {
    const char* what;
    Area picture;
    Area usable;
    int requested;
    Area size;
    int scale;
    bool reduced;
  } cases[] = {
      {"--scale 2 fits", tall, {1920, 1040}, 2, {1280, 960}, 2, false},
      {"--scale 3 is too tall for a 1080-line screen", tall, {1920, 1040}, 3, {1280, 960}, 2, true},
      {"--scale 16 on 1024 x 768", tall, {1022, 743}, 16, {640, 480}, 1, true},
      {"square pixels fit one scale more", square, {1920, 1053}, 3, {1920, 1050}, 3, false},
      {"exactly the area fits", tall, {1280, 960}, 2, {1280, 960}, 2, false},
      {"one line short does not", tall, {1280, 959}, 2, {640, 480}, 1, true},
      {"too narrow, though tall enough", tall, {1279, 2000}, 2, {640, 480}, 1, true},
      {"no scale asked: within nine tenths of the area",
       tall,
       {1920, 1080},
       0,
       {1280, 960},
       2,
       false},
      {"no scale asked, and nine tenths hold only scale 1",
       tall,
       {1920, 1040},
       0,
       {640, 480},
       1,
       false},
      {"no scale asked, and only the area itself holds scale 1",
       tall,
       {700, 500},
       0,
       {640, 480},
       1,
       false},
      {"smaller than scale 1: the picture's shape", tall, {800, 420}, 1, {560, 420}, 0, true},
      {"smaller, and narrow", tall, {320, 1000}, 0, {320, 240}, 0, false},
  };
  for (const auto& c : cases) {
    const StartingSize start = starting_size(c.picture, c.usable, c.requested);
    EXPECT_EQ(start.size, c.size) << c.what;
    EXPECT_EQ(start.scale, c.scale) << c.what;
    EXPECT_EQ(start.reduced, c.reduced) << c.what;
    EXPECT_LE(start.size.width, c.usable.width) << c.what;
    EXPECT_LE(start.size.height, c.usable.height) << c.what;
  }
}

TEST(SdlWindowSize, TheNoteSaysWhatWasAskedTheRoomAndWhatOpens) {
  EXPECT_EQ(reduced_scale_note(16, starting_size(tall, {1022, 743}, 16), {1022, 743}),
            "--scale 16 does not fit the screen (1022 x 743 free): the window opens at --scale 1");
  EXPECT_EQ(reduced_scale_note(2, starting_size(tall, {800, 420}, 2), {800, 420}),
            "--scale 2 does not fit the screen (800 x 420 free): the window opens at 560 x 420");
}

}  // namespace
}  // namespace td
