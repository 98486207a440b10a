// SPDX-License-Identifier: GPL-3.0-or-later
// Drawings kept while nobody sees the pages, and drawn when somebody may.
#include "screen/screen.hpp"

namespace td {

// Whatever the page held before is painted over: what it kept is not needed.
void Screen::keep_whole_page(const KeptDrawing& drawing) {
  kept_[static_cast<std::size_t>(draw_page)].clear();
  kept_texts_[static_cast<std::size_t>(draw_page)].clear();
  keep(drawing);
}

void Screen::compose_now() {
  if (composing_never_) return;
  for (int page = 0; page < page_count; ++page) draw_kept(page);
  composing_later_ = false;
}

void Screen::draw_kept(int page) {
  auto& kept = kept_[static_cast<std::size_t>(page)];
  const bool was_composing_later = composing_later_;
  const int was_drawing_into = draw_page;
  composing_later_ = false;
  draw_page = page;
  for (const KeptDrawing& drawing : kept) draw(drawing);
  kept.clear();
  kept_texts_[static_cast<std::size_t>(page)].clear();
  draw_page = was_drawing_into;
  composing_later_ = was_composing_later;
}

void Screen::draw(const KeptDrawing& d) {
  switch (d.kind) {
    case KeptDrawing::Kind::rectangle:
      return fill_rect(d.x1, d.y1, d.x2, d.y2, d.colour, d.pattern);
    case KeptDrawing::Kind::bitmap:
      blit_bitmap(d.x1, d.y1, d.x2, d.y2, static_cast<const std::uint8_t*>(d.art), d.colour);
      return;
    case KeptDrawing::Kind::glyph:
      return draw_glyph(d.x1, d.y1, *static_cast<const Glyph*>(d.art), d.colour);
    case KeptDrawing::Kind::line:
      return draw_line(d.x1, d.y1, d.x2, d.y2, d.colour);
    case KeptDrawing::Kind::street_scene:
      // Painted as any drawing kept for later, without a copy kept for the
      // next time: a page drawn the first time while composing is not kept
      // either, and the first street scene drawn live keeps one.
      return street_scene_ ? copy_street_scene() : paint_street_scene();
    case KeptDrawing::Kind::text: {
      const std::string& texts = kept_texts_[static_cast<std::size_t>(draw_page)];
      print({d.x1, d.y1},
            std::string_view(texts).substr(d.text_start, static_cast<std::size_t>(d.x2)), d.colour);
      return;
    }
    case KeptDrawing::Kind::message_text:
      print({d.x1, d.y1},
            std::string_view(static_cast<const char*>(d.art), static_cast<std::size_t>(d.x2)),
            d.colour);
      return;
    case KeptDrawing::Kind::made_text: {
      TextRoom room;
      print({d.x1, d.y1}, d.make(d.value, room), d.colour);
      return;
    }
    case KeptDrawing::Kind::figure:
      return draw_figure(static_cast<Figure>(d.x1), static_cast<FigurePlace>(d.y1));
  }
}

}  // namespace td
