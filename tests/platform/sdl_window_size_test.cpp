// SPDX-License-Identifier: GPL-3.0-or-later
// The size the window opens at: the scale asked for, or the picture's shape
// as large as the screen's usable area holds, and never larger than that
// area; and how the page is scaled into the window at any size.
#include "platform/sdl/sdl_window_size.hpp"

#include <gtest/gtest.h>

namespace td {
namespace {

// Tables of cases pin down the window's size arithmetic, which works on plain numbers and needs no
// display. Each table row carries its own description, printed when an expectation fails, so one
// run reports each row that is wrong. The sizes build on one another: starting_size gives the
// window, picture_rect places the picture inside it, and whole_multiple_size sets how far the page
// is enlarged before it is fitted to that picture. The two shapes below serve as scale 1
// throughout.
constexpr Area tall{640, 480};    // the 4:3 picture
constexpr Area square{640, 350};  // --aspect square

TEST(SdlWindowSize, TheScaleAskedForOrTheLargestThatFits) {
  const struct {
    const char* what;
    Area picture;
    Area usable;
    // 0 means that no scale was asked for; the largest size in the picture's shape is then wanted,
    // whole multiple or not.
    int requested;
    Area size;
    // 0 when the size is no whole multiple of the picture, as with 1278 x 958, even if a scale was
    // requested.
    int scale;
    // True only if a requested scale had to give way; with no request it stays false, even below
    // scale 1.
    bool reduced;
  } cases[] = {
      {"--scale 2 fits", tall, {1920, 1040}, 2, {1280, 960}, 2, false},
      {"--scale 3 is too tall for a 1080-line screen", tall, {1920, 1040}, 3, {1280, 960}, 2, true},
      {"--scale 16 on 1024 x 768", tall, {1022, 743}, 16, {640, 480}, 1, true},
      {"square pixels fit one scale more", square, {1920, 1053}, 3, {1920, 1050}, 3, false},
      {"exactly the area fits", tall, {1280, 960}, 2, {1280, 960}, 2, false},
      {"one line short does not", tall, {1280, 959}, 2, {640, 480}, 1, true},
      {"too narrow, though tall enough", tall, {1279, 2000}, 2, {640, 480}, 1, true},
      {"no scale asked: the largest 4:3 size, a whole multiple here",
       tall,
       {1920, 960},
       0,
       {1280, 960},
       2,
       false},
      {"no scale asked on 1280 x 1024 with a frame: as wide as the room, not scale 1",
       tall,
       {1278, 999},
       0,
       {1278, 958},
       0,
       false},
      {"no scale asked on 1920 x 1080: as tall as the room",
       tall,
       {1918, 1055},
       0,
       {1406, 1055},
       0,
       false},
      {"no scale asked, square pixels", square, {1278, 999}, 0, {1278, 698}, 0, false},
      {"no scale asked, and the room only just holds scale 1",
       tall,
       {640, 480},
       0,
       {640, 480},
       1,
       false},
      {"smaller than scale 1: the picture's shape", tall, {800, 420}, 1, {560, 420}, 0, true},
      {"smaller, and narrow", tall, {320, 1000}, 0, {320, 240}, 0, false},
  };
  for (const auto& c : cases) {
    // Fractions are dropped, so that the size stays inside the area: 1278 wide gives 1278 * 3 / 4
    // = 958.5, hence 958 lines.
    const StartingSize start = starting_size(c.picture, c.usable, c.requested);
    EXPECT_EQ(start.size, c.size) << c.what;
    EXPECT_EQ(start.scale, c.scale) << c.what;
    EXPECT_EQ(start.reduced, c.reduced) << c.what;
    EXPECT_LE(start.size.width, c.usable.width) << c.what;
    EXPECT_LE(start.size.height, c.usable.height) << c.what;
  }
}

TEST(SdlWindowSize, ARememberedSizeIsMadeToFitTheRoomAndNoSmallerThanTheLeast) {
  const struct {
    const char* what;
    Area remembered;
    Area usable;
    // The tighter side sets the size and the other follows, rounded down: 1900 x 1000 in a width
    // of 1022 gives 1022 * 1000 / 1900 = 537. The least size replaces 20 x 10 outright, without
    // keeping its shape.
    Area size;
  } cases[] = {
      {"fits as it is", {1000, 700}, {1278, 999}, {1000, 700}},
      {"from a larger screen, in its own shape", {1900, 1000}, {1022, 743}, {1022, 537}},
      {"too wide only", {1900, 500}, {1022, 743}, {1022, 268}},
      {"too tall only", {800, 1000}, {1022, 743}, {594, 743}},
      {"below the least size", {20, 10}, {1022, 743}, {160, 120}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(remembered_size(c.remembered, c.usable, {160, 120}), c.size) << c.what;
  }
}

TEST(SdlWindowSize, ThePictureFillsTheWindowInItsShapeCentredWithBars) {
  const struct {
    const char* what;
    Area window;
    Area shape;
    // Left, top and size. Here the side is rounded to the nearest pixel and the odd bar pixel goes
    // to the right: 800 lines give 1066.7, so 1067 wide, and (1280 - 1067) / 2 gives 106. The 1278
    // x 958 row is a size starting_size produces, so its rounding must not leave a thin bar.
    PictureRect rect;
  } cases[] = {
      {"exactly the shape", {1280, 960}, tall, {0, 0, {1280, 960}}},
      {"full screen on 1280 x 1024: bars above and below",
       {1280, 1024},
       tall,
       {0, 32, {1280, 960}}},
      {"full screen on 1280 x 800: bars at the sides", {1280, 800}, tall, {106, 0, {1067, 800}}},
      {"a pixel off the shape is filled whole", {1278, 958}, tall, {0, 0, {1278, 958}}},
      {"square pixels in a wide window", {1000, 400}, square, {134, 0, {731, 400}}},
      {"no window", {0, 0}, tall, {0, 0, {0, 0}}},
  };
  for (const auto& c : cases) EXPECT_EQ(picture_rect(c.window, c.shape), c.rect) << c.what;
}

TEST(SdlWindowSize, ThePageIsEnlargedByTheWholeMultipleAtOrAboveThePictureThenSmoothedDown) {
  constexpr Area page{640, 350};
  constexpr Area any_texture{16384, 16384};
  const struct {
    const char* what;
    Area picture;
    Area largest_texture;
    // Width and height take separate multiples, each rounded up and then capped by the texture:
    // 2880 / 350 needs 9 times, but 2048 lines hold only 5, hence 1750.
    Area whole;
  } cases[] = {
      {"full screen 1280 x 960: exact across, three times down",
       {1280, 960},
       any_texture,
       {1280, 1050}},
      {"640 x 480: once across, twice down", {640, 480}, any_texture, {640, 700}},
      {"a whole multiple needs no smoothing", {1280, 700}, any_texture, {1280, 700}},
      {"between multiples", {1000, 750}, any_texture, {1280, 1050}},
      {"smaller than the page", {320, 240}, any_texture, {640, 350}},
      {"no larger than the renderer's textures", {3840, 2880}, {2048, 2048}, {1920, 1750}},
  };
  for (const auto& c : cases) {
    const Area whole = whole_multiple_size(page, c.picture, c.largest_texture);
    EXPECT_EQ(whole, c.whole) << c.what;
    EXPECT_EQ(whole.width % page.width, 0) << c.what;
    EXPECT_EQ(whole.height % page.height, 0) << c.what;
    // A reduction to at least half the size: each picture pixel is smoothed
    // from at most two pixels of the enlarged page in each direction.
    if (c.picture.width >= page.width && whole.width <= c.largest_texture.width / 2) {
      // Rounding up adds less than one page width, so from 640 upwards the result stays under
      // double: 1000 gives 1280. A 320 wide picture gives exactly double, which is why the
      // condition leaves it out.
      EXPECT_LT(whole.width, 2 * c.picture.width) << c.what;
    }
  }
}

TEST(SdlWindowSize, TheNoteSaysWhatWasAskedTheRoomAndWhatOpens) {
  // The scale found is 1, so the note names it as a scale.
  EXPECT_EQ(reduced_scale_note(16, starting_size(tall, {1022, 743}, 16), {1022, 743}),
            "--scale 16 does not fit the screen (1022 x 743 free): the window opens at --scale 1");
  // Even scale 1 is too tall for 420 lines, so scale is 0 and the note gives the size in pixels
  // instead.
  EXPECT_EQ(reduced_scale_note(2, starting_size(tall, {800, 420}, 2), {800, 420}),
            "--scale 2 does not fit the screen (800 x 420 free): the window opens at 560 x 420");
}

}  // namespace
}  // namespace td
