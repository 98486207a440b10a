// SPDX-License-Identifier: GPL-3.0-or-later
// Checks the layout rules of the game's font: blank control codes and space,
// the solid eraser block, where the printable glyphs sit in their cell, and
// that every printable glyph can be told apart from every other when a
// screen is read back into text.
#include "screen/font.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace td {
namespace {

constexpr int first_printable = 33;
constexpr int last_printable = 125;

bool row_is_set(const Glyph& glyph, int row) { return glyph[static_cast<std::size_t>(row)] != 0; }

std::optional<int> top_row(const Glyph& glyph) {
  for (int row = 0; row < glyph_rows; ++row) {
    if (row_is_set(glyph, row)) {
      return row;
    }
  }
  return std::nullopt;
}

std::optional<int> bottom_row(const Glyph& glyph) {
  for (int row = glyph_rows - 1; row >= 0; --row) {
    if (row_is_set(glyph, row)) {
      return row;
    }
  }
  return std::nullopt;
}

const Glyph& glyph_of(char c) { return font_table()[static_cast<unsigned char>(c)]; }

TEST(Font, ControlCodesAndSpaceAreBlank) {
  for (int code = 0; code < first_printable; ++code) {
    const Glyph& glyph = font_table()[static_cast<std::size_t>(code)];
    EXPECT_EQ(top_row(glyph), std::nullopt) << "code " << code;
  }
}

TEST(Font, CodeOfTheEraserIsASolidBlock) {
  for (std::uint8_t byte : font_table()[solid_block_code]) {
    EXPECT_EQ(byte, 0xFF);
  }
}

// Rules that hold for every printable glyph: it shows something, it is not
// the eraser, it leaves row 0 clear for the title bar above the message band,
// and only characters that naturally reach below the base line use rows 12-13.
TEST(Font, PrintableGlyphsKeepToTheirCell) {
  constexpr std::string_view descenders = "gjpqy_";
  constexpr std::string_view tails = ",;";          // may use row 12
  constexpr std::string_view brackets = "()[]{}|";  // may use rows 12-13
  for (int code = first_printable; code <= last_printable; ++code) {
    const char c = static_cast<char>(code);
    const Glyph& glyph = glyph_of(c);
    const std::optional<int> top = top_row(glyph);
    const std::optional<int> bottom = bottom_row(glyph);
    ASSERT_TRUE(top.has_value()) << "'" << c << "' is empty";
    EXPECT_NE(glyph, font_table()[solid_block_code]) << "'" << c << "'";
    EXPECT_GE(*top, 1) << "'" << c << "' touches row 0";
    int lowest_allowed = 11;
    if (descenders.find(c) != std::string_view::npos) {
      lowest_allowed = 13;
      EXPECT_EQ(*bottom, 13) << "descender of '" << c << "'";
    } else if (tails.find(c) != std::string_view::npos) {
      lowest_allowed = 12;
    } else if (brackets.find(c) != std::string_view::npos) {
      lowest_allowed = 13;
    }
    EXPECT_LE(*bottom, lowest_allowed) << "'" << c << "' reaches too low";
    if (c != '_') {
      for (std::uint8_t byte : glyph) {
        EXPECT_EQ(byte & 0x01, 0) << "'" << c << "' fills the gap column 7";
      }
    }
  }
}

// Where the strokes of each family of characters begin and end.
TEST(Font, LettersAndDigitsShareTheirLines) {
  struct Family {
    std::string_view chars;
    int top;
    int bottom;
  };
  const Family families[] = {
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 2, 11},  // capitals stand on row 11
      {"0123456789", 2, 11},
      {"acemnorsuvwxz", 5, 11},  // x-height
      {"bdfhkl", 2, 11},         // ascenders
      {"gpqy", 5, 13},           // descenders
      {"ij", 2, 0},              // dotted; bottom checked above
  };
  for (const Family& family : families) {
    for (char c : family.chars) {
      EXPECT_EQ(top_row(glyph_of(c)), family.top) << "top of '" << c << "'";
      if (family.bottom != 0) {
        EXPECT_EQ(bottom_row(glyph_of(c)), family.bottom) << "bottom of '" << c << "'";
      }
    }
  }
}

// Reading a screen back into text matches a cell against every glyph, so no
// two printable glyphs (nor a glyph and the eraser) may be equal.
TEST(Font, EveryPrintableGlyphIsDistinct) {
  for (int a = first_printable; a <= solid_block_code; ++a) {
    for (int b = a + 1; b <= solid_block_code; ++b) {
      EXPECT_NE(font_table()[static_cast<std::size_t>(a)],
                font_table()[static_cast<std::size_t>(b)])
          << "codes " << a << " and " << b;
    }
  }
}

}  // namespace
}  // namespace td
