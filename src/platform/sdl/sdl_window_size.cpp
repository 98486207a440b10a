#include "platform/sdl/sdl_window_size.hpp"

#include <algorithm>

namespace td {
namespace {

int largest_scale(Area picture, Area room) {
  if (picture.width <= 0 || picture.height <= 0) return 0;
  return std::min(room.width / picture.width, room.height / picture.height);
}

}  // namespace

StartingSize starting_size(Area picture, Area usable, int requested_scale) {
  StartingSize start;
  if (requested_scale <= 0) {
    start.scale = largest_scale(picture, {usable.width * 9 / 10, usable.height * 9 / 10});
    start.scale = std::max(start.scale, std::min(1, largest_scale(picture, usable)));
  } else {
    start.scale = std::min(requested_scale, largest_scale(picture, usable));
    start.reduced = start.scale < requested_scale;
  }
  if (start.scale >= 1) {
    start.size = {picture.width * start.scale, picture.height * start.scale};
    return start;
  }
  // Smaller than the picture: its shape, as wide or as tall as the area.
  start.scale = 0;
  start.size = {usable.width, usable.width * picture.height / picture.width};
  if (start.size.height > usable.height) {
    start.size = {usable.height * picture.width / picture.height, usable.height};
  }
  start.size.width = std::max(start.size.width, 1);
  start.size.height = std::max(start.size.height, 1);
  return start;
}

std::string reduced_scale_note(int requested_scale, const StartingSize& size, Area usable) {
  const std::string area = std::to_string(usable.width) + " x " + std::to_string(usable.height);
  const std::string opens =
      size.scale >= 1 ? "--scale " + std::to_string(size.scale)
                      : std::to_string(size.size.width) + " x " + std::to_string(size.size.height);
  return "--scale " + std::to_string(requested_scale) + " does not fit the screen (" + area +
         " free): the window opens at " + opens;
}

}  // namespace td
