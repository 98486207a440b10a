// SPDX-License-Identifier: GPL-3.0-or-later
// The street corner behind the title screen and the newspaper: wedges,
// patterned rectangles and black lines from three tables.
#include "screen/screen.hpp"

namespace td {
namespace {

// Paints a street view from fixed tables of wedges (right-angled triangles), rectangles and lines,
// and keeps a copy of the finished page. A request for the scene is either noted as one kept
// drawing, answered by copying the saved page, or painted in full and then saved. In the city
// itself wedges come first, then rectangles, then lines; later shapes cover earlier ones, so the
// order of the tables and of their entries is part of the picture. Neighbouring entries of the
// same shape that together give two colours are merged into one fill, which leaves the same pixels
// as drawing both in turn.
struct Wedge {
  std::uint16_t left, top, right, bottom, colour, pattern;
};
// It has the same field names as Wedge, which lets drawn_together and two_colours_of take either
// type.
struct SceneRect {
  std::uint16_t left, top, right, bottom, colour, pattern;
};
struct SceneLine {
  std::uint16_t x1, y1, x2, y2;
};

// Where the right angle of a table's wedges lies.
enum class RightAngle { upper_left, lower_right, upper_right, lower_left };

// The tables, one entry a line: a wedge's or a rectangle's left, top,
// right, bottom, colour and pattern; a line's two ends.
// clang-format off
constexpr Wedge UpperLeftWedges[] = {
    { 320,  184,  639,  211,    8, 0xFF},  // 0
    { 112,   64,  160,   83,    8, 0xFF},  // 1
    { 160,   76,  224,   90,    8, 0xFF},  // 2
    {  24,   81,   40,   91,    8, 0xFF},  // 3
    { 264,   45,  320,   55,    7, 0xFF},  // 4
    { 264,   45,  320,   55,    8, 0xAA},  // 5
};

// The entries form nine pairs, each a solid 7 with a pattern of 8 over it, so each pair must stay
// adjacent to be merged. Order matters between pairs too: at row 45 entries 0 and 1 cover 298 to
// 320, and entries 2 and 3 then paint 266 to 336 over them.
constexpr Wedge LowerRightWedges[] = {
    { 240,   38,  320,   64,    7, 0xFF},  // 0
    { 240,   38,  320,   64,    8, 0xAA},  // 1
    { 264,   18,  336,   46,    7, 0xFF},  // 2
    { 264,   18,  336,   46,    8, 0xAA},  // 3
    { 160,   72,  240,   90,    7, 0xFF},  // 4
    { 160,   72,  240,   90,    8, 0xAA},  // 5
    { 112,   64,  160,   84,    7, 0xFF},  // 6
    { 112,   64,  160,   84,    8, 0xAA},  // 7
    {  80,   24,  112,   45,    7, 0xFF},  // 8
    {  80,   24,  112,   45,    8, 0x55},  // 9
    {  24,   58,   80,   92,    7, 0xFF},  // 10
    {  24,   58,   80,   92,    8, 0xAA},  // 11
    {   0,   80,   24,  100,    7, 0xFF},  // 12
    {   0,   80,   24,  100,    8, 0x55},  // 13
    { 464,   15,  504,   23,    7, 0xFF},  // 14
    { 464,   15,  504,   23,    8, 0xAA},  // 15
    { 560,   50,  620,   62,    7, 0xFF},  // 16
    { 560,   50,  620,   62,    8, 0xAA},  // 17
};

// Entry 0 has no partner: its 0xAA sets every other pixel and leaves the background showing
// between them. Entries 1 and 2 are a pair of opposite patterns; 5 and 6, and 7 and 8, are a solid
// with a pattern over it.
constexpr Wedge UpperRightWedges[] = {
    {   0,  184,  320,  210,    8, 0xAA},  // 0
    { 576,  116,  620,  128,    8, 0xAA},  // 1
    { 576,  116,  620,  128,    7, 0x55},  // 2
    { 504,   72,  536,   83,    8, 0xFF},  // 3
    { 336,   42,  408,   64,    8, 0xFF},  // 4
    { 464,   90,  512,  105,    8, 0xFF},  // 5
    { 464,   90,  512,  105,    7, 0xAA},  // 6
    { 560,   92,  576,   99,    8, 0xFF},  // 7
    { 560,   92,  576,   99,    7, 0x55},  // 8
    { 160,   64,  176,   66,    8, 0xFF},  // 9
};

constexpr Wedge LowerLeftWedges[] = {
    { 320,   38,  432,   70,    8, 0xFF},  // 0
    { 432,   80,  512,  104,    8, 0xFF},  // 1
    { 512,   74,  576,   99,    8, 0xFF},  // 2
    { 576,  117,  620,  128,    8, 0xFF},  // 3
    { 620,   49,  639,   66,    8, 0xFF},  // 4
    { 504,   14,  536,   33,    8, 0xFF},  // 5
    { 336,   18,  408,   42,    8, 0xFF},  // 6
    { 112,   23,  176,   35,    8, 0xFF},  // 7
    { 160,   64,  224,   75,    8, 0xFF},  // 8
    {  24,   79,   40,   81,    8, 0xFF},  // 9
};

// Both ends belong to the rectangle, so entry 0 fills columns 241 to 319, just between the
// vertical lines at 240 and 320 in SceneLineTable.
constexpr SceneRect SceneRectTable[] = {
    { 241,   65,  319,  203,    8, 0xAA},  // 0
    { 241,   65,  319,  203,    7, 0x55},  // 1
    { 161,   91,  239,  196,    8, 0xAA},  // 2
    { 161,   91,  239,  196,    7, 0x55},  // 3
    {  81,   45,  111,   83,    8, 0xAA},  // 4
    {  81,   45,  111,   83,    7, 0x55},  // 5
    {  81,   84,  159,  190,    7, 0xAA},  // 6
    {  81,   84,  159,  190,    8, 0x55},  // 7
    {  25,   91,   79,  185,    8, 0xAA},  // 8
    {  25,   91,   79,  185,    7, 0x55},  // 9
    {   0,  100,   23,  184,    8, 0xAA},  // 10
    {   0,  100,   23,  184,    7, 0x55},  // 11
    { 321,   71,  431,  184,    8, 0xFF},  // 12
    { 433,  104,  511,  184,    8, 0xFF},  // 13
    { 513,  100,  575,  184,    8, 0xFF},  // 14
    { 505,   34,  535,   72,    8, 0xFF},  // 15
    { 577,  129,  619,  184,    8, 0xFF},  // 16
    { 621,   67,  639,  184,    8, 0xFF},  // 17
    { 113,   36,  175,   64,    8, 0xFF},  // 18
    { 465,   24,  503,   73,    8, 0xAA},  // 19
    { 465,   24,  503,   73,    7, 0x55},  // 20
    { 465,   74,  511,   90,    8, 0xAA},  // 21
    { 465,   74,  511,   90,    7, 0x55},  // 22
    { 561,   61,  619,   92,    8, 0xAA},  // 23
    { 561,   61,  619,   92,    7, 0x55},  // 24
    { 577,   93,  619,  116,    8, 0xAA},  // 25
    { 577,   93,  619,  116,    7, 0x55},  // 26
};

// A level line leaves out its right end point in draw_line: entry 46 sets 504 to 511 on row 73,
// and the pixel at 512 comes from entries 37 and 45, which start there.
constexpr SceneLine SceneLineTable[] = {
    {   0,  193,  320,  247},  // 0
    { 320,  247,  639,  193},  // 1
    {   0,  188,  320,  234},  // 2
    { 320,  234,  639,  188},  // 3
    { 320,  234,  320,  247},  // 4
    {   0,  184,  320,  210},  // 5
    { 320,  210,  639,  184},  // 6
    {   0,  216,  128,  263},  // 7
    {   0,  280,  128,  263},  // 8
    {   0,  293,  128,  278},  // 9
    { 128,  263,  128,  278},  // 10
    { 592,  245,  639,  226},  // 11
    { 597,  270,  639,  274},  // 12
    { 609,  288,  639,  292},  // 13
    { 320,   38,  320,  210},  // 14
    { 240,   64,  240,  204},  // 15
    { 432,   70,  432,  201},  // 16
    { 240,   64,  320,   38},  // 17
    { 320,   38,  432,   70},  // 18
    { 336,   18,  336,   42},  // 19
    { 264,   45,  264,   55},  // 20
    { 408,   42,  408,   64},  // 21
    { 264,   45,  336,   18},  // 22
    { 336,   18,  408,   42},  // 23
    { 160,   64,  160,  196},  // 24
    { 160,   90,  240,   72},  // 25
    { 160,   64,  224,   75},  // 26
    {  80,   44,   80,  191},  // 27
    { 112,   23,  112,   83},  // 28
    { 176,   35,  176,   66},  // 29
    {  80,   44,  112,   23},  // 30
    { 112,   23,  176,   35},  // 31
    { 112,   83,  160,   64},  // 32
    {  24,   79,   24,  186},  // 33
    {  24,   91,   80,   58},  // 34
    {   0,   99,   24,   79},  // 35
    {  24,   79,   40,   81},  // 36
    { 512,   73,  512,  195},  // 37
    { 432,   80,  512,  104},  // 38
    { 576,   99,  576,  188},  // 39
    { 464,   23,  464,   90},  // 40
    { 504,   15,  504,   73},  // 41
    { 536,   33,  536,   83},  // 42
    { 464,   23,  504,   15},  // 43
    { 504,   15,  536,   33},  // 44
    { 512,   73,  576,   99},  // 45
    { 504,   73,  512,   73},  // 46
    { 620,   50,  620,  185},  // 47
    { 576,  117,  620,  128},  // 48
    { 560,   61,  560,   93},  // 49
    { 560,   61,  620,   50},  // 50
    { 620,   50,  639,   67},  // 51
};
// clang-format on

static_assert(std::size(UpperLeftWedges) == 6 && std::size(LowerRightWedges) == 18 &&
              std::size(UpperRightWedges) == 10 && std::size(LowerLeftWedges) == 10 &&
              std::size(SceneRectTable) == 27 && std::size(SceneLineTable) == 52);

// The lowest bit comes back as the highest, so the pattern still repeats every eight pixels: 0xAA
// becomes 0x55, then 0xAA again, and 0xFF stays solid.
constexpr std::uint8_t rotate_right_once(std::uint8_t value) {
  return static_cast<std::uint8_t>((value >> 1) | (value << 7));
}

// The span of row y of a wedge, both ends included.
struct Span {
  int start;
  int end;
};

// Scales the wedge's width by the row's distance from the bottom or the top, so one end of the
// span moves along the slope while the other stays on the upright side. For the upper-left wedge
// 112, 64, 160, 83 at row 70: 13 * 48 / 19 = 32, giving 112 to 144. At the pointed end the span is
// a single pixel.
Span wedge_span(const Wedge& w, RightAngle corner, int y) {
  const auto dx = static_cast<std::uint32_t>(w.right - w.left);
  const auto dy = static_cast<std::uint32_t>(w.bottom - w.top);
  // The product comes before the division, which rounds down; dividing first would lose most of
  // the slope. Rows must lie from top to bottom, or the unsigned difference wraps, and bottom must
  // differ from top, as dy divides.
  const auto from_bottom = static_cast<std::uint32_t>(w.bottom - y) * dx / dy;
  const auto from_top = static_cast<std::uint32_t>(y - w.top) * dx / dy;
  switch (corner) {
    case RightAngle::upper_left:
      return {w.left, w.left + static_cast<int>(from_bottom)};
    case RightAngle::lower_right:
      return {w.left + static_cast<int>(from_bottom), w.right};
    case RightAngle::upper_right:
      return {w.left + static_cast<int>(from_top), w.right};
    case RightAngle::lower_left:
      return {w.left, w.left + static_cast<int>(from_top)};
  }
  // The four corners all return above. An end before its start is an empty span, which the fill
  // functions skip.
  return {0, -1};
}

// Two entries of a table, one after the other, of one shape, whose second
// paints just what the first leaves (its pattern is the first's turned
// inside out) or paints over a solid first: drawn together, in one pass.
template <typename Shape>
bool drawn_together(const Shape& first, const Shape& second) {
  const bool same_shape = first.left == second.left && first.top == second.top &&
                          first.right == second.right && first.bottom == second.bottom;
  // The complement is worked out as an int, so its upper bits must be masked off before comparing:
  // 0xAA gives 0x55. Colours play no part in the test.
  return same_shape && (first.pattern == 0xFF || second.pattern == (~first.pattern & 0xFF));
}

// Such a pair as one fill: the colour on the pattern's bits, the colour off
// them, and the pattern.
struct TwoColours {
  std::uint8_t on;
  std::uint8_t off;
  std::uint8_t pattern;
};

// Expects a pair that drawn_together accepted. A solid 7 followed by 8 in 0xAA gives on 8, off 7,
// pattern 0xAA; 7 in 0xAA followed by 8 in 0x55 gives on 7, off 8, pattern 0xAA.
template <typename Shape>
TwoColours two_colours_of(const Shape& first, const Shape& second) {
  const auto colour = [](const Shape& shape) { return static_cast<std::uint8_t>(shape.colour); };
  const auto pattern = [](const Shape& shape) { return static_cast<std::uint8_t>(shape.pattern); };
  // The second entry lies on top of the solid one, so its colour takes the pattern's bits and the
  // solid colour is left in the gaps.
  if (first.pattern == 0xFF) return {colour(second), colour(first), pattern(second)};
  return {colour(first), colour(second), pattern(first)};
}

// Walks a wedge's rows from its right angle's side, its pattern turned once
// more on each, and fills each row's span.
template <typename FillRow>
void for_each_wedge_row(const Wedge& w, RightAngle corner, std::uint8_t pattern, FillRow fill_row) {
  // The pattern's turn depends on how many rows came before, so the direction of the walk decides
  // which pixels each row sets. Lower-right wedges count from their bottom row, the other three
  // kinds from the top.
  const bool upwards = corner == RightAngle::lower_right;
  const int first = upwards ? w.bottom : w.top;
  const int last = upwards ? w.top : w.bottom;
  const int step = upwards ? -1 : 1;
  for (int y = first;; y += step) {
    // The fill turns the pattern once more itself, since a one-row rectangle starts one turn in. A
    // wedge of 0xAA thus passes 0x55 for its first row and is painted there with 0xAA, then with
    // 0x55 on the next.
    pattern = rotate_right_once(pattern);
    fill_row(wedge_span(w, corner, y), y, pattern);
    // Testing after the fill includes the last row and works in both directions.
    if (y == last) break;
  }
}

template <std::size_t N>
void fill_wedges(Screen& screen, const Wedge (&table)[N], RightAngle corner) {
  for (std::size_t i = 0; i < N; ++i) {
    const Wedge& w = table[i];
    // The bound is checked first, so the last entry never looks past the table's end.
    if (i + 1 < N && drawn_together(w, table[i + 1])) {
      // The increment uses up the second entry, so the loop does not draw it again. The reference
      // w was bound before it and still names the first entry, whose shape both share.
      const TwoColours two = two_colours_of(w, table[++i]);
      for_each_wedge_row(w, corner, two.pattern, [&](Span span, int y, std::uint8_t pattern) {
        screen.fill_rect_in_two_colours(span.start, y, span.end, y, two.on, two.off, pattern);
      });
    } else {
      const auto colour = static_cast<std::uint8_t>(w.colour);
      for_each_wedge_row(w, corner, static_cast<std::uint8_t>(w.pattern),
                         [&](Span span, int y, std::uint8_t pattern) {
                           screen.fill_rect(span.start, y, span.end, y, colour, pattern);
                         });
    }
  }
}

// Pairs are merged as in fill_wedges, but each rectangle goes out in one call, because the fill
// functions turn the pattern from row to row themselves.
void fill_scene_rects(Screen& screen) {
  constexpr std::size_t count = std::size(SceneRectTable);
  for (std::size_t i = 0; i < count; ++i) {
    const SceneRect& r = SceneRectTable[i];
    if (i + 1 < count && drawn_together(r, SceneRectTable[i + 1])) {
      const TwoColours two = two_colours_of(r, SceneRectTable[++i]);
      screen.fill_rect_in_two_colours(r.left, r.top, r.right, r.bottom, two.on, two.off,
                                      two.pattern);
    } else {
      screen.fill_rect(r.left, r.top, r.right, r.bottom, static_cast<std::uint8_t>(r.colour),
                       static_cast<std::uint8_t>(r.pattern));
    }
  }
}

// Drawn after all the fills, which would otherwise cover the outlines where they meet or overlap.
void draw_scene_lines(Screen& screen) {
  for (const SceneLine& l : SceneLineTable) screen.draw_line(l.x1, l.y1, l.x2, l.y2, colour::black);
}

}  // namespace

// The rectangles must follow the wedges: the first one, down to row 203, covers part of the
// upper-right wedge that starts at row 184.
void Screen::draw_city_scene() {
  fill_wedges(*this, UpperLeftWedges, RightAngle::upper_left);
  fill_wedges(*this, LowerRightWedges, RightAngle::lower_right);
  fill_wedges(*this, UpperRightWedges, RightAngle::upper_right);
  fill_wedges(*this, LowerLeftWedges, RightAngle::lower_left);
  fill_scene_rects(*this);
  draw_scene_lines(*this);
}

// Its background paints the whole page, so the first drawing holds it all.
void Screen::draw_street_scene() {
  // While drawing is put off, the whole scene is one record that replaces whatever was kept for
  // this page; Screen::draw paints it later.
  if (composing_later_) {
    return keep_whole_page({KeptDrawing::Kind::street_scene, 0, 0, 0, 0, 0, 0, 0, nullptr});
  }
  if (street_scene_) return copy_street_scene();
  paint_street_scene();
  // The copy is taken straight after painting, before a caller can draw anything over the scene,
  // and later calls reuse it.
  street_scene_ = std::make_shared<const VideoPage>(target());
}

// Needs street_scene_ to be set. Only the planes are copied: the page's own generation must move
// on as after any drawing, whereas copying the whole page would replace it with the saved page's
// count.
void Screen::copy_street_scene() {
  VideoPage& page = target();
  page.planes = street_scene_->planes;
  ++page.generation;
}

// The background fills the whole screen, so it has to come first, and the figures last, on top of
// the city. Callers reach this with composing_later_ off; otherwise each fill would be kept
// instead of painted.
void Screen::paint_street_scene() {
  draw_scene_background();
  draw_city_scene();
  draw_figure(Figure::bull, FigurePlace::title_bull);
  draw_figure(Figure::bear, FigurePlace::title_bear);
}

}  // namespace td
