// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sdl/sdl_window_size.hpp"

#include <algorithm>

namespace td {
namespace {

// Both divisions round down and the tighter direction decides: 640 x 480 in a room of 1920 x 1000
// gives min(3, 2) = 2. A picture wider or taller than the room gives 0, which starting_size()
// takes as no whole multiple fitting.
int largest_scale(Area picture, Area room) {
  if (picture.width <= 0 || picture.height <= 0) return 0;
  return std::min(room.width / picture.width, room.height / picture.height);
}

// The picture's shape, as wide or as tall as the room.
Area largest_of_shape(Area shape, Area room) {
  // Tries the full width first and turns to the full height when that is too tall: 640 x 480 in
  // 1920 x 1000 would be 1440 high, so it becomes 1333 x 1000. The shape's sides must not be zero,
  // as both are divisors.
  Area size{room.width, room.width * shape.height / shape.width};
  if (size.height > room.height) size = {room.height * shape.width / shape.height, room.height};
  return {std::max(size.width, 1), std::max(size.height, 1)};
}

// The smallest whole multiple of part that is at least whole, within limit.
int multiple_covering(int part, int whole, int limit) {
  if (part <= 0) return 1;
  // Adding part - 1 makes the division round up, so 640 to cover 1000 gives 2. The limit then
  // lowers the multiple, but not below 1, even where the limit is smaller than one part.
  const int multiple = std::max(1, (whole + part - 1) / part);
  return std::max(1, std::min(multiple, limit / part));
}

}  // namespace

StartingSize starting_size(Area picture, Area usable, int requested_scale) {
  StartingSize start;
  if (requested_scale <= 0) {
    start.size = largest_of_shape(picture, usable);
    // The size found may happen to be a whole multiple: 1920 x 1440 for 640 x 480 is scale 3,
    // while 1333 x 1000 is none and is told as 0. Both directions are checked because the height
    // was rounded on its own.
    const bool whole = start.size.width % picture.width == 0 &&
                       start.size.width / picture.width * picture.height == start.size.height;
    start.scale = whole ? start.size.width / picture.width : 0;
    return start;
  }
  start.scale = std::min(requested_scale, largest_scale(picture, usable));
  // Also true when not even scale 1 fits, where reduced_scale_note() gives the size in pixels
  // instead of a scale.
  start.reduced = start.scale < requested_scale;
  if (start.scale >= 1) {
    start.size = {picture.width * start.scale, picture.height * start.scale};
    return start;
  }
  start.scale = 0;
  start.size = largest_of_shape(picture, usable);
  return start;
}

Area remembered_size(Area remembered, Area usable, Area minimum) {
  Area size = remembered;
  if (size.width <= 0 || size.height <= 0) return minimum;
  if (size.width > usable.width || size.height > usable.height) {
    size = largest_of_shape(remembered, usable);
  }
  // The minimum is applied last, so it wins over both the room and the remembered shape.
  return {std::max(size.width, minimum.width), std::max(size.height, minimum.height)};
}

std::string reduced_scale_note(int requested_scale, const StartingSize& size, Area usable) {
  const std::string area = std::to_string(usable.width) + " x " + std::to_string(usable.height);
  const std::string opens =
      size.scale >= 1 ? "--scale " + std::to_string(size.scale)
                      : std::to_string(size.size.width) + " x " + std::to_string(size.size.height);
  return "--scale " + std::to_string(requested_scale) + " does not fit the screen (" + area +
         " free): the window opens at " + opens;
}

PictureRect picture_rect(Area window, Area shape) {
  if (window.width <= 0 || window.height <= 0 || shape.width <= 0 || shape.height <= 0) return {};
  // Rounded to the nearest pixel, not down, so that a window of the shape
  // is filled however its size was rounded.
  Area size{window.width, static_cast<int>((static_cast<long long>(window.width) * shape.height +
                                            shape.width / 2) /
                                           shape.width)};
  // A 4:3 shape in a 1000 x 700 window would be 750 high, so the height is fixed at 700 and the
  // width becomes 933. The bars are then 33 pixels on the left and 34 on the right.
  if (size.height > window.height) {
    size = {
        static_cast<int>((static_cast<long long>(window.height) * shape.width + shape.height / 2) /
                         shape.height),
        window.height};
  }
  size.width = std::min(size.width, window.width);
  // For a 4:3 shape in a 1001 x 750 window the rounded size is 1000 x 750, one pixel short, so the
  // picture takes the whole window.
  if (window.width - size.width <= 1 && window.height - size.height <= 1) size = window;
  return {(window.width - size.width) / 2, (window.height - size.height) / 2, size};
}

// The two multiples are found separately and may differ: a 640 x 350 page for a 1000 x 750 picture
// is doubled across and tripled down, to 1280 x 1050.
Area whole_multiple_size(Area page, Area picture, Area largest_texture) {
  return {page.width * multiple_covering(page.width, picture.width, largest_texture.width),
          page.height * multiple_covering(page.height, picture.height, largest_texture.height)};
}

}  // namespace td
