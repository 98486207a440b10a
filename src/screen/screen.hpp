// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing the game's screens into the two video pages: text in the game's
// font, patterned rectangles, bitmaps and lines, the backgrounds and frames,
// the figures and the city scene. Every operation draws into draw_page and
// sets only the pixels it chooses.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/video_pages.hpp"
#include "screen/font.hpp"
#include "screen/messages.hpp"
#include "screen/pictures.hpp"

namespace td {

namespace colour {
constexpr std::uint8_t black = 0;
constexpr std::uint8_t blue = 1;
constexpr std::uint8_t red = 4;
constexpr std::uint8_t brown = 6;
constexpr std::uint8_t light_grey = 7;
constexpr std::uint8_t dark_grey = 8;
constexpr std::uint8_t light_blue = 9;
constexpr std::uint8_t light_cyan = 11;
constexpr std::uint8_t light_red = 12;
constexpr std::uint8_t yellow = 14;
constexpr std::uint8_t white = 15;
}  // namespace colour

// The game's text is black on the light-cyan background of its screens.
constexpr std::uint8_t text_colour = colour::black;
constexpr std::uint8_t background_colour = colour::light_cyan;

// A cell of the text grid.
struct Cell {
  int row;
  int column;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// The pages that are always drawn the same, kept once drawn: the newspaper
// before its headline, with either photo.
enum class UnchangingPage { newspaper_with_bull_photo, newspaper_with_bear_photo };
constexpr std::size_t unchanging_page_count = 2;

// The rectangles that the screens are painted with, in the order of the
// RectangleTable.
enum class Rectangle {
  black_screen,        // under the opening text
  street_ground,       // of the street scene
  plain_background,    // of every other screen
  sky,                 // of the street scene
  title_bar,           // row 0
  message_band,        // row 1, which is also the error line's eraser
  portfolio_holdings,  // the shares and values columns of the portfolio
  portfolio_totals,    // its market value and cash
  portfolio_dialogue,  // its dialogue lines
  portfolio_owner,     // the owner's name in its title
  newspaper_page,      // the white page
  newspaper_rule,      // the rule under the motto
  newspaper_band,      // the band of the tagline
  newspaper_photo_ground,
};

class Screen {
 public:
  VideoPages pages{};
  // The page that every drawing operation draws into.
  int draw_page = 0;

  // --- text --------------------------------------------------------------
  // Prints text with its first character in the cell at; CR returns to that
  // cell's column, LF goes a row down. Returns the cell after the last
  // character printed, where a text that continues the line goes.
  Cell print(Cell at, std::string_view text, std::uint8_t colour) {
    return print_or_keep(at, text, colour, KeptText::copied);
  }
  // A text that a function of the game's makes from a value, of a length
  // known before it is made (an amount's field from its three words): a
  // text printed by the thousand, which while composing later is kept as
  // its value and made only when it is drawn.
  using TextRoom = std::array<char, 16>;
  using TextMaker = std::string_view (*)(std::uint64_t value, TextRoom& room);
  Cell print_made(Cell at, TextMaker make, std::uint64_t value, int length, std::uint8_t colour) {
    if (composing_later_) {
      keep({KeptDrawing::Kind::made_text, colour, 0, static_cast<std::int16_t>(at.row),
            static_cast<std::int16_t>(at.column), 0, 0, 0, nullptr, make, value});
      return {at.row, at.column + length};
    }
    TextRoom room;
    return draw_text(at, make(value, room), colour);
  }
  // A message's text is the game's own and never changes: while composing
  // later it is kept by where it stands rather than copied.
  Cell print(Cell at, Message message, std::uint8_t colour) {
    return print_or_keep(at, text_of(message), colour, KeptText::where_it_stands);
  }
  // One character's glyph in a cell; code 126 is the solid block that erases
  // a cell when drawn in the background colour.
  void draw_char(Cell cell, std::uint8_t code, std::uint8_t colour);
  void erase_cell(Cell cell) { draw_char(cell, solid_block_code, background_colour); }

  // --- drawing primitives ---------------------------------------------------
  // The glyphs and bitmaps drawn are the game's constant tables, which
  // outlive every screen (a drawing kept for later keeps where they are).
  // Rectangles include both corners. The pattern's 1 bits are the pixels
  // drawn; it turns one place to the right on every row, from the first.
  void fill_rect(int x1, int y1, int x2, int y2, std::uint8_t colour, std::uint8_t pattern);
  // The rectangle filled in off and then the pattern filled over it in on,
  // in one pass.
  void fill_rect_in_two_colours(int x1, int y1, int x2, int y2, std::uint8_t on, std::uint8_t off,
                                std::uint8_t pattern);
  // A bitmap one byte wide for every 8 pixels, taken column of bytes by
  // column; returns what follows the bytes it drew.
  const std::uint8_t* blit_bitmap(int x1, int y1, int x2, int y2, const std::uint8_t* bytes,
                                  std::uint8_t colour);
  // A glyph of the font with its top left pixel at (x, y), x on a byte.
  void draw_glyph(int x, int y, const Glyph& glyph, std::uint8_t colour);
  void draw_line(int x1, int y1, int x2, int y2, std::uint8_t colour);

  // --- backgrounds and frames -----------------------------------------------
  void fill(Rectangle rectangle);
  void draw_title_bar();
  void draw_plain_background();
  void draw_scene_background();
  // The black frame of a table, by the cells of its corners, with a rule
  // under its heading line.
  void draw_frame(Cell top_left, Cell bottom_right);

  // --- pictures and the city scene --------------------------------------------
  void draw_figure(Figure figure, FigurePlace place);
  void draw_city_scene();
  // The title screen's picture, which the newspaper stands on too: the
  // street background and scene, the bull at the left, the bear at the right.
  // It covers the whole page and never changes: it is drawn once and copied.
  void draw_street_scene();
  // A page that a drawing always leaves the same, as the drawing covers the
  // whole page first: drawn the first time under its name, and copied every
  // time after. While drawings are kept for later, it is drawn as any other.
  template <typename Draw>
  void draw_unchanging_page(UnchangingPage name, Draw&& draw) {
    if (composing_later_) return draw();
    auto& drawn = unchanging_pages_[static_cast<std::size_t>(name)];
    VideoPage& page = target();
    if (!drawn) {
      draw();
      drawn = std::make_shared<const VideoPage>(page);
      return;
    }
    page.planes = drawn->planes;
    ++page.generation;
  }

  // --- composing later -------------------------------------------------------
  // While nobody can see the pages (a continued game's keys replayed
  // quietly), every drawing is kept instead of drawn, and what a page keeps
  // starts over when it is painted whole. compose_now draws what each page
  // kept, in order, so that the pages end exactly as if drawn all along,
  // and draws at once from then on.
  void compose_later() { composing_later_ = true; }
  void compose_now();
  bool composing_later() const { return composing_later_; }
  // For a game whose pages nobody will ever see (one replayed to find out
  // where its games stand): nothing is drawn or kept, now or later.
  void compose_never() { composing_later_ = composing_never_ = true; }

 private:
  // One drawing operation, with what it needs to be drawn later.
  struct KeptDrawing {
    enum class Kind : std::uint8_t {
      rectangle,
      bitmap,
      glyph,
      line,
      street_scene,
      text,
      message_text,
      made_text,
      figure
    };
    Kind kind;
    std::uint8_t colour;
    std::uint8_t pattern;
    std::int16_t x1, y1, x2, y2;  // a text's cell; a figure and its place
    std::uint32_t text_start;     // in the page's kept texts, as long as x2
    const void* art;              // a bitmap's bytes, a glyph or a message's text
    TextMaker make = nullptr;     // a made text's maker, and its value
    std::uint64_t value = 0;
  };
  // What a page may keep before it is drawn anyway, so that a page that is
  // never painted whole does not keep drawings without end.
  static constexpr std::size_t most_kept = std::size_t{1} << 15;

  VideoPage& target() { return pages[static_cast<std::size_t>(draw_page)]; }
  // Inline, so that a drawing is made where it is kept rather than copied
  // there from a temporary made a field at a time.
  void keep(const KeptDrawing& drawing) {
    if (composing_never_) return;
    auto& kept = kept_[static_cast<std::size_t>(draw_page)];
    if (kept.size() >= most_kept || kept_texts_[static_cast<std::size_t>(draw_page)].size() >=
                                        most_kept * sizeof(KeptDrawing)) {
      draw_kept(draw_page);
    }
    kept.push_back(drawing);
  }
  // While composing later a text is kept whole, as one drawing, when its
  // length fits the drawing's field. Inline, so that the cursor after it is
  // not looked for where the caller does not ask for it.
  enum class KeptText { copied, where_it_stands };
  static constexpr std::size_t most_kept_text = 0x7FFF;
  Cell print_or_keep(Cell at, std::string_view text, std::uint8_t colour, KeptText kept) {
    if (!composing_later_ || text.size() > most_kept_text) return draw_text(at, text, colour);
    if (kept == KeptText::copied) {
      keep_text(at, text, colour);
    } else {
      keep({KeptDrawing::Kind::message_text, colour, 0, static_cast<std::int16_t>(at.row),
            static_cast<std::int16_t>(at.column), static_cast<std::int16_t>(text.size()), 0, 0,
            text.data()});
    }
    return cursor_after(at, text);
  }
  void keep_text(Cell at, std::string_view text, std::uint8_t colour) {
    if (composing_never_) return;
    std::string& texts = kept_texts_[static_cast<std::size_t>(draw_page)];
    keep({KeptDrawing::Kind::text, colour, 0, static_cast<std::int16_t>(at.row),
          static_cast<std::int16_t>(at.column), static_cast<std::int16_t>(text.size()), 0,
          static_cast<std::uint32_t>(texts.size()), nullptr});
    texts.append(text);
  }
  Cell draw_text(Cell at, std::string_view text, std::uint8_t colour);
  // Where the cursor stands after a text from at, found without drawing it:
  // a carriage return takes it back to at's column, a line feed one row
  // down. Most texts have neither, and that is found a whole text at a time.
  static Cell cursor_after(Cell at, std::string_view text) {
    Cell cursor = at;
    if (text.find('\r') == std::string_view::npos && text.find('\n') == std::string_view::npos) {
      cursor.column += static_cast<int>(text.size());
      return cursor;
    }
    for (const char byte : text) {
      if (byte == '\r') {
        cursor.column = at.column;
      } else if (byte == '\n') {
        ++cursor.row;
      } else {
        ++cursor.column;
      }
    }
    return cursor;
  }
  void keep_whole_page(const KeptDrawing& drawing);
  void copy_street_scene();
  void paint_street_scene();
  void draw_kept(int page);
  void draw(const KeptDrawing& drawing);

  bool composing_later_ = false;
  bool composing_never_ = false;
  std::array<std::vector<KeptDrawing>, page_count> kept_;
  std::array<std::string, page_count> kept_texts_;
  // The street scene as first drawn live, copied every time after.
  std::shared_ptr<const VideoPage> street_scene_;
  std::array<std::shared_ptr<const VideoPage>, unchanging_page_count> unchanging_pages_;
};

// The byte offset of pixel (x, y) in a plane.
constexpr int pixel_offset(int x, int y) { return y * bytes_per_row + x / 8; }

}  // namespace td
