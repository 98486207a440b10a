// SPDX-License-Identifier: GPL-3.0-or-later
// Pixel art as the source writes it: lines of equal length, one character
// per pixel, in a raw string that starts on the line after its opening
// quote. The font and the figures are read from such art at compile time;
// art that is not well formed stops the build at the check that fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace td {

// Called only where art is malformed: it is not constexpr, so reaching it
// while the art is read at compile time stops the build, and the
// compiler's message shows the reason.
inline void malformed_pixel_art(const char* /*reason*/) {}

// Reads art text line by line.
class ArtLines {
 public:
  constexpr explicit ArtLines(std::string_view text) : text_(text) {}
  constexpr bool at_end() const { return pos_ >= text_.size(); }
  constexpr std::string_view next_line() {
    const std::size_t end = text_.find('\n', pos_);
    const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
    const std::string_view line = text_.substr(pos_, stop - pos_);
    pos_ = stop + 1;
    return line;
  }
  // The next count lines whole, as one picture's text.
  constexpr std::string_view next_lines(int count) {
    const std::size_t start = pos_;
    for (int i = 0; i < count; ++i) {
      if (at_end()) malformed_pixel_art("the art has fewer lines than it needs");
      next_line();
    }
    return text_.substr(start, pos_ - start);
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// A rectangular picture: height lines of width characters.
class PixelArt {
 public:
  // A newline right after the opening quote of a raw string is left out.
  consteval explicit PixelArt(std::string_view text)
      : text_(!text.empty() && text.front() == '\n' ? text.substr(1) : text) {
    ArtLines lines(text_);
    width_ = static_cast<int>(lines.next_line().size());
    height_ = 1;
    while (!lines.at_end()) {
      if (static_cast<int>(lines.next_line().size()) != width_) {
        malformed_pixel_art("every line of a picture must be as long as the first");
      }
      ++height_;
    }
    if (text_.empty() || text_.back() != '\n') malformed_pixel_art("a picture ends with a newline");
  }

  constexpr int width() const { return width_; }
  constexpr int height() const { return height_; }
  constexpr char at(int x, int y) const {
    return text_[static_cast<std::size_t>(y * (width_ + 1) + x)];
  }
  // The eight pixels from (x, y) as a byte, bit 7 the leftmost: a 1 where
  // the pixel is ink.
  constexpr std::uint8_t byte_at(int x, int y, char ink) const {
    unsigned bits = 0;
    for (int bit = 0; bit < 8; ++bit) bits = bits << 1 | (at(x + bit, y) == ink ? 1U : 0U);
    return static_cast<std::uint8_t>(bits);
  }

 private:
  std::string_view text_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace td
