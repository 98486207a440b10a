// SPDX-License-Identifier: GPL-3.0-or-later
#include "saves/chart_layout.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "core/money.hpp"
#include "screen/messages.hpp"

namespace td {

// Turns a game's recorded rounds into placed texts, lines, rectangles and hover bands, and draws
// nothing itself. lay_out_chart runs one Layout, which finds both axes first, since the width of
// their labels fixes the plots' left edge, and then works down the picture, with the parts handing
// on the y where the next begins. HeadlineRows finds room for the headlines above the prices, and
// that decides how far down the first plot starts. The hover bands come last because they span
// both finished plots.
bool boxes_overlap(const ChartBox& a, const ChartBox& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Shared edges count as inside, while boxes_overlap takes boxes that merely touch as apart, so a
// box may lie flush against its limits or its neighbour.
bool box_inside(const ChartBox& inner, const ChartBox& outer) {
  return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
         inner.bottom <= outer.bottom;
}

namespace {

double dollars(const MoneyAmount& amount) {
  return static_cast<double>(amount_in_cents(amount)) / 100.0;
}

// A round step for about count steps over span: 1, 2 or 5 times a power of ten.
double nice_step(double span, int count) {
  // The floor of 1e-9 keeps log10 away from zero when the span is zero.
  const double rough = std::max(span / count, 1e-9);
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (const double factor : {1.0, 2.0, 5.0}) {
    // The small tolerance lets a rough step that rounding left a hair above 2 still take 2. A span
    // of 12 in 5 steps is 2.4 roughly, so 1 and 2 are too small and 5 is returned.
    if (rough <= factor * power * (1 + 1e-9)) return factor * power;
  }
  // Reached when the rough step is above 5 times the power: 7.4 becomes 10.
  return 10 * power;
}

// An axis's dollars: thousands set apart, cents where the step is less than
// a dollar.
std::string money_label(double value, double step) {
  // Rounded to whole cents once, so that dollars and cents come from the same number: 12345.5
  // gives 1234550, from which come "12345" and, for a step under a dollar, ".50".
  const auto cents = static_cast<long long>(std::llround(value * 100));
  std::string whole = std::to_string(cents / 100);
  // Works from the right, so a comma put in does not shift the places still to come: 1234567 gets
  // one at 4, then one at 1, making 1,234,567.
  for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3) {
    whole.insert(static_cast<std::size_t>(at), ",");
  }
  if (step < 1) {
    char rest[8];
    std::snprintf(rest, sizeof rest, ".%02lld", cents % 100);
    whole += rest;
  }
  return "$" + whole;
}

// --- the picture's measures ---------------------------------------------------

constexpr double picture_width = 1280;
constexpr double margin = 24;
constexpr double legend_width = 230;
constexpr double plot_height = 300;
constexpr double gap_after_panel = 34;
constexpr ChartFont title_font{26, true};
constexpr ChartFont subtitle_font{15, false};
constexpr ChartFont heading_font{18, true};
constexpr ChartFont tick_font{14, false};
constexpr ChartFont legend_font{15, false};
constexpr ChartFont headline_font{12, false};
constexpr int max_headlines = 5;
// As many rows as max_headlines, so even headlines that climb as a full staircase have a row each.
constexpr int headline_rows = 5;
constexpr double headline_row_height = 22;
constexpr double headline_padding = 5;  // between a headline and its frame
constexpr double headline_gap = 8;      // between two headlines in a row
constexpr double leader_clearance = 2;  // on either side of a headline's leader
constexpr double leader_inset = 4;      // from a headline's frame to its leader

// The most of its line a font's text may cover, above and below the baseline.
constexpr double ascent = 0.95;
constexpr double descent = 0.25;
constexpr double line_spacing = 1.25;

constexpr const char* area_colours[area_count] = {"#aa5500", "#000000", "#0000aa", "#aa0000",
                                                  "#00aa00", "#aa00aa", "#008888"};
constexpr const char* player_colours[slot_count] = {"#0000aa", "#aa0000", "#00aa00", "#aa00aa",
                                                    "#555555"};

// x is the left end, middle or right end of the text, as the anchor says, and the box is worked
// out to match: a text 40 wide anchored by its middle at 100 covers 80 to 120. The width is
// measured before the text is moved into the result.
ChartText text_at(std::string text, double x, double baseline, const ChartFont& font,
                  TextAnchor anchor, TextRole role, std::string colour = "#000000") {
  const double width = text_width(text, font);
  const double left = anchor == TextAnchor::start    ? x
                      : anchor == TextAnchor::middle ? x - width / 2
                                                     : x - width;
  ChartBox box{left, baseline - ascent * font.size, left + width, baseline + descent * font.size};
  return {std::move(text), x, baseline, font, anchor, std::move(colour), role, box};
}

// A baseline that puts the text's middle at y.
double baseline_centred_on(double y, const ChartFont& font) {
  // For a font of size 20 the baseline is 7 below y; the text then reaches from 12 above y to 12
  // below it.
  return y + (ascent - descent) / 2 * font.size;
}

struct Interval {
  double left, right;
};
// Strict comparisons, so intervals that share only an end do not overlap; best_left counts on this
// when it sets frames flush against others.
bool intervals_overlap(const Interval& a, const Interval& b) {
  return a.left < b.right && b.left < a.right;
}

// The headlines' rows above the prices, row 0 nearest the plot. A headline
// is placed in the lowest row where it fits: its frame holds the x of its
// move, overlaps nothing of its row, and its leader down to the plot passes
// clear of everything in the rows below. Placed from the rightmost move to
// the leftmost, each frame starting just left of its leader, headlines of
// moves close together climb as stairs, each leader clear of the frames
// below it.
class HeadlineRows {
 public:
  // room holds the left and right limits for frames. The rows start out empty, so one object
  // serves one attempt at placing a set of headlines.
  explicit HeadlineRows(Interval room) : room_(room), taken_(headline_rows) {}

  struct Placed {
    int row;
    Interval frame;
  };
  // Tries the rows from the lowest up. A success is recorded and affects later calls, so the order
  // of calls matters; a failure returns nothing and leaves the rows as they were.
  std::optional<Placed> place(double anchor, double width) {
    const Interval leader{anchor - leader_clearance, anchor + leader_clearance};
    for (int row = 0; row < headline_rows; ++row) {
      if (!leader_clear_below(row, leader)) continue;
      if (const auto left = best_left(row, anchor, width)) {
        const Interval frame{*left, *left + width};
        // Kept with half the gap on each side: a frame from 100 to 200 is stored as 96 to 204.
        // best_left widens a new frame the same way, which leaves the full 8 between two frames.
        taken_[static_cast<std::size_t>(row)].push_back(
            {frame.left - headline_gap / 2, frame.right + headline_gap / 2});
        // The leader runs down through the lower rows, so its strip is reserved there; without
        // this a later headline could be laid over it.
        for (int below = 0; below < row; ++below) {
          taken_[static_cast<std::size_t>(below)].push_back(leader);
        }
        return Placed{row, frame};
      }
    }
    return std::nullopt;
  }

 private:
  // Checks only frames and leaders already placed. Row 0 has nothing below it, so it passes at
  // once.
  bool leader_clear_below(int row, const Interval& leader) const {
    for (int below = 0; below < row; ++below) {
      for (const Interval& taken : taken_[static_cast<std::size_t>(below)]) {
        if (intervals_overlap(taken, leader)) return false;
      }
    }
    return true;
  }

  // The frame's left nearest to starting just left of the anchor, where it
  // fits.
  std::optional<double> best_left(int row, double anchor, double width) const {
    const std::vector<Interval>& taken = taken_[static_cast<std::size_t>(row)];
    const double wanted = anchor - leader_inset;
    // The places worth trying are the wanted one, the frame centred on the anchor, both ends of
    // the room, and flush against either side of whatever the row already holds. Each is then
    // tested in full, so a candidate may be a bad one.
    std::vector<double> candidates = {wanted, anchor - width / 2, room_.left, room_.right - width};
    for (const Interval& each : taken) {
      // Flush to the right of something stored as 96 to 204 means a left edge at 208, which is 8
      // from the real frame's end at 200.
      candidates.push_back(each.right + headline_gap / 2);
      candidates.push_back(each.left - headline_gap / 2 - width);
    }
    std::optional<double> best;
    for (const double left : candidates) {
      const Interval frame{left, left + width};
      // Drawn in by 0.01 on each side so that rounding does not make a flush candidate seem to
      // overlap its neighbour.
      const Interval spaced{left - headline_gap / 2 + 0.01, left + width + headline_gap / 2 - 0.01};
      if (frame.left < room_.left || frame.right > room_.right) continue;
      // The anchor must lie at least leader_inset inside both ends of the frame, so the leader
      // meets the frame's edge and not its corner.
      if (anchor < frame.left + leader_inset - 0.01 || anchor > frame.right - leader_inset + 0.01)
        continue;
      if (std::any_of(taken.begin(), taken.end(),
                      [&](const Interval& other) { return intervals_overlap(other, spaced); }))
        continue;
      // Strictly nearer, so on a tie the earlier candidate stays.
      if (!best || std::abs(left - wanted) < std::abs(*best - wanted)) best = left;
    }
    return best;
  }

  Interval room_;
  // For each row, the stretches in use: frames with their half gaps, and the leaders of higher
  // headlines passing through.
  std::vector<std::vector<Interval>> taken_;
};

// Good for one lay_out call, which moves the result out. It holds the chart by reference, so the
// chart must outlive it.
class Layout {
 public:
  explicit Layout(const GameChart& chart) : chart_(chart) {
    // The first entry is the state before any round is played, so eleven entries span ten rounds.
    // Counting at least two entries keeps this at 1 or more, and x_of and the hover bands divide
    // by it.
    rounds_ = std::max<std::size_t>(chart.rounds.size(), 2) - 1;
  }

  ChartLayout lay_out() {
    out_.width = picture_width;
    find_axes();
    // Both panels share one left edge, taken from the wider labels, so a round has the same x in
    // both. Labels end 8 left of the plot, which leaves 4 of the 12 spare: with labels 60 wide the
    // plot starts at 96 and the widest begins at 28.
    plot_left_ =
        margin + std::max(widest_tick(out_.prices.axis), widest_tick(out_.worth.axis)) + 12;
    plot_right_ = picture_width - margin - legend_width;
    double y = margin;
    y = lay_out_lines(chart_.title, title_font, TextRole::title, "#000000", 2, y);
    y = lay_out_lines(chart_.subtitle, subtitle_font, TextRole::subtitle, "#444444", 2, y);
    y += 14;
    y = lay_out_heading("Prices of the market areas", y);
    y = lay_out_headlines(y);
    out_.prices.plot = {plot_left_, y, plot_right_, y + plot_height};
    lay_out_prices();
    y = lay_out_rounds_axis(out_.prices) + gap_after_panel;
    y = lay_out_heading("Total worth of the players", y) + 8;
    out_.worth.plot = {plot_left_, y, plot_right_, y + plot_height};
    lay_out_worth();
    y = lay_out_rounds_axis(out_.worth);
    out_.height = std::ceil(y + margin);
    lay_out_hover_bands();
    return std::move(out_);
  }

 private:
  void find_axes() {
    // The least starts above the greatest, so if no amount is found the two stay crossed, and the
    // tests below put in the starting price or cash instead.
    double least_price = 1e18, greatest_price = 0;
    double least_worth = 1e18, greatest_worth = 0;
    for (const ChartRound& round : chart_.rounds) {
      for (const MoneyAmount& price : round.prices) {
        least_price = std::min(least_price, dollars(price));
        greatest_price = std::max(greatest_price, dollars(price));
      }
      for (const MoneyAmount& worth : round.worth) {
        least_worth = std::min(least_worth, dollars(worth));
        greatest_worth = std::max(greatest_worth, dollars(worth));
      }
    }
    if (least_price > greatest_price) least_price = greatest_price = 10;
    if (least_worth > greatest_worth) least_worth = greatest_worth = 5000;
    // The winner's $100,000 comes into view once someone is halfway there.
    constexpr double winning = 100000;
    // Decided before axis_for runs, so the axis reaches the line whenever it is shown. A best
    // worth of 49,999 leaves the axis to the players' figures; 50,000 stretches it to 100,000.
    out_.winning_line_shown = greatest_worth >= winning / 2;
    if (out_.winning_line_shown) greatest_worth = std::max(greatest_worth, winning);
    out_.prices.axis = axis_for(least_price, greatest_price);
    out_.worth.axis = axis_for(least_worth, greatest_worth);
  }

  // Measures the same label text in the same font as lay_out_grid prints, so the margin found here
  // fits what is drawn.
  static double widest_tick(const ChartAxis& axis) {
    double widest = 0;
    for (const double tick : axis.ticks) {
      widest = std::max(widest, text_width(money_label(tick, axis.step), tick_font));
    }
    return widest;
  }

  // Round 0 falls on the left edge and the last round on the right. plot_left_ and plot_right_
  // must be set first.
  double x_of(double round) const {
    return plot_left_ + (plot_right_ - plot_left_) * round / static_cast<double>(rounds_);
  }
  static double y_of(const ChartPanel& panel, double value) {
    const ChartAxis& axis = panel.axis;
    // y grows downwards, so the axis's low end is at the plot's bottom. The division relies on
    // axis_for returning a high above its low.
    return panel.plot.bottom -
           (panel.plot.bottom - panel.plot.top) * (value - axis.low) / (axis.high - axis.low);
  }

  double lay_out_lines(const std::string& text, const ChartFont& font, TextRole role,
                       const char* colour, int max_lines, double y) {
    // An empty title or subtitle takes no height; otherwise y moves down one line spacing for each
    // wrapped line.
    if (text.empty()) return y;
    for (const std::string& line :
         wrapped_text(text, font, picture_width - 2 * margin, max_lines)) {
      out_.texts.push_back(
          text_at(line, margin, y + ascent * font.size, font, TextAnchor::start, role, colour));
      y += line_spacing * font.size;
    }
    return y;
  }

  double lay_out_heading(const std::string& heading, double y) {
    out_.texts.push_back(text_at(heading, plot_left_, y + ascent * heading_font.size, heading_font,
                                 TextAnchor::start, TextRole::heading));
    return y + line_spacing * heading_font.size;
  }

  // The headlines of the biggest moves, in rows above the prices; returns
  // where the prices' plot begins.
  double lay_out_headlines(double y) {
    struct Label {
      std::size_t round;
      double anchor;
      std::string text;
      HeadlineRows::Placed placed;
    };
    // The biggest moves that can all be placed together, at most a few.
    const auto placed_together =
        [&](std::vector<Label> labels) -> std::optional<std::vector<Label>> {
      // Each attempt places the whole set afresh, since one more headline can change where the
      // others fit. The labels are taken by value, so a failed attempt leaves the caller's set
      // alone.
      std::sort(labels.begin(), labels.end(),
                [](const Label& a, const Label& b) { return a.anchor > b.anchor; });
      // The room reaches beyond the plot to the picture's right margin, because the legend starts
      // only at the plot's top, below these rows.
      HeadlineRows rows({plot_left_, picture_width - margin});
      for (Label& label : labels) {
        const auto placed =
            rows.place(label.anchor, text_width(label.text, headline_font) + 2 * headline_padding);
        if (!placed) return std::nullopt;
        label.placed = *placed;
      }
      return labels;
    };
    std::vector<Label> labels;
    // Goes from the biggest move down. A headline that cannot join those already chosen is passed
    // over and smaller moves are still tried, until max_headlines are placed.
    for (const std::size_t round : biggest_moves(chart_)) {
      if (labels.size() == max_headlines) break;
      // A move is the stretch of line between two points, so its anchor is halfway: round 3 is
      // marked at 2.5.
      const double anchor =
          (x_of(static_cast<double>(round) - 1) + x_of(static_cast<double>(round))) / 2;
      // The headline that moved the prices is stored with the entry before the change, hence round
      // - 1; biggest_moves gives no round below 1. The text is cut to the whole room less its
      // padding, so that its frame can fit.
      const std::string text =
          fitted_text(chart_.rounds[round - 1].headline, headline_font,
                      picture_width - margin - plot_left_ - 2 * headline_padding);
      std::vector<Label> more = labels;
      more.push_back({round, anchor, text, {}});
      if (auto placed = placed_together(std::move(more))) labels = std::move(*placed);
    }
    // In the order of their moves, biggest first.
    std::vector<Label> by_move;
    // placed_together left the labels sorted from right to left; this puts them back by size, the
    // order in which headline_rounds is filled.
    for (const std::size_t round : biggest_moves(chart_)) {
      for (const Label& label : labels) {
        if (label.round == round) by_move.push_back(label);
      }
    }
    labels = std::move(by_move);
    int rows_used = 0;
    for (const Label& label : labels) rows_used = std::max(rows_used, label.placed.row + 1);
    // Only rows in use take height. With y at 100 and two rows the plot starts at 150, row 0's
    // frame runs from 126 to 144 and row 1's from 104 to 122, 4 apart.
    const double plot_top = y + rows_used * headline_row_height + (rows_used > 0 ? 6 : 0);
    for (const Label& label : labels) {
      const double bottom = plot_top - 6 - label.placed.row * headline_row_height;
      const double top = bottom - (headline_row_height - 4);
      const ChartBox frame{label.placed.frame.left, top, label.placed.frame.right, bottom};
      out_.rects.push_back({frame, "#fff8d8", "#b09a40"});
      const double baseline = baseline_centred_on((top + bottom) / 2, headline_font);
      out_.texts.push_back(text_at(label.text, frame.left + headline_padding, baseline,
                                   headline_font, TextAnchor::start, TextRole::headline,
                                   "#222222"));
      out_.lines.push_back(
          {{{label.anchor, bottom}, {label.anchor, plot_top}}, "#b09a40", 1, false});
      // The leader's second piece crosses the plot. It is measured with plot_height because the
      // caller sets the plot's box only from the value returned here.
      out_.lines.push_back(
          {{{label.anchor, plot_top}, {label.anchor, plot_top + plot_height}}, "#c8c8c8", 1, true});
      out_.headline_rounds.push_back(label.round);
    }
    return plot_top;
  }

  void lay_out_grid(const ChartPanel& panel) {
    for (const double tick : panel.axis.ticks) {
      const double y = y_of(panel, tick);
      out_.lines.push_back({{{panel.plot.left, y}, {panel.plot.right, y}}, "#dddddd", 1, false});
      out_.texts.push_back(text_at(money_label(tick, panel.axis.step), panel.plot.left - 8,
                                   baseline_centred_on(y, tick_font), tick_font, TextAnchor::end,
                                   TextRole::tick));
    }
    out_.rects.push_back({panel.plot, "", "#000000"});
  }

  // The rounds under a plot; returns where its texts end.
  double lay_out_rounds_axis(const ChartPanel& panel) {
    // Allows at least 60 of width per label. A plot 930 wide has room for 15, so 40 rounds give a
    // rough step of 2.67 and a label every 5 rounds. The step is held to at least 1, so labels
    // fall on whole rounds and none repeats.
    const double most_labels = std::max(1.0, std::floor((plot_right_ - plot_left_) / 60));
    const double step =
        std::max(1.0, nice_step(static_cast<double>(rounds_), static_cast<int>(most_labels)));
    const double baseline = panel.plot.bottom + 6 + ascent * tick_font.size;
    for (double round = 0; round <= static_cast<double>(rounds_) + 1e-9; round += step) {
      out_.texts.push_back(text_at(std::to_string(static_cast<long>(round)), x_of(round), baseline,
                                   tick_font, TextAnchor::middle, TextRole::tick));
    }
    const double name_baseline = baseline + line_spacing * tick_font.size + 2;
    out_.texts.push_back(text_at("rounds played", (plot_left_ + plot_right_) / 2, name_baseline,
                                 tick_font, TextAnchor::middle, TextRole::axis_name, "#444444"));
    return name_baseline + descent * tick_font.size;
  }

  // value_of picks one amount in dollars out of a round, so prices and worth share this code.
  // Every recorded round gives a point, beginning with entry 0 at the left edge.
  template <typename ValueOf>
  void lay_out_series(const ChartPanel& panel, const char* colour, ValueOf value_of) {
    ChartLine line{{}, colour, 2, false};
    for (std::size_t round = 0; round < chart_.rounds.size(); ++round) {
      line.points.emplace_back(x_of(static_cast<double>(round)),
                               y_of(panel, value_of(chart_.rounds[round])));
    }
    out_.lines.push_back(std::move(line));
  }

  // Names and colours are matched by index, so the caller must pass no more names than there are
  // colours. Names are cut to the width left before the picture's margin.
  void lay_out_legend(const ChartPanel& panel, const std::vector<std::string>& names,
                      const char* const* colours) {
    const double x = panel.plot.right + 20;
    const double text_x = x + 36;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const double y = panel.plot.top + 14 + 24 * static_cast<double>(i);
      out_.lines.push_back({{{x, y}, {x + 28, y}}, colours[i], 3, false});
      out_.texts.push_back(text_at(
          fitted_text(names[i], legend_font, picture_width - margin - text_x), text_x,
          baseline_centred_on(y, legend_font), legend_font, TextAnchor::start, TextRole::legend));
    }
  }

  void lay_out_prices() {
    lay_out_grid(out_.prices);
    std::vector<std::string> names;
    for (int area = 1; area <= area_count; ++area) {
      names.emplace_back(text_of(area_name(area)));
      // Areas are numbered from 1, while the colours and prices are indexed from 0.
      lay_out_series(out_.prices, area_colours[area - 1], [area](const ChartRound& round) {
        return dollars(round.prices[static_cast<std::size_t>(area - 1)]);
      });
    }
    lay_out_legend(out_.prices, names, area_colours);
  }

  void lay_out_worth() {
    lay_out_grid(out_.worth);
    // Stops at slot_count because player_colours has no more entries; the legend's names are cut
    // to the same number.
    for (std::size_t player = 0; player < chart_.players.size() && player < slot_count; ++player) {
      lay_out_series(out_.worth, player_colours[player], [player](const ChartRound& round) {
        // A round with fewer worth figures than there are players counts as $0 for the others,
        // which avoids reading past its end.
        return player < round.worth.size() ? dollars(round.worth[player]) : 0.0;
      });
    }
    if (out_.winning_line_shown) lay_out_winning_line();
    std::vector<std::string> players(
        chart_.players.begin(),
        chart_.players.begin() +
            static_cast<std::ptrdiff_t>(std::min<std::size_t>(chart_.players.size(), slot_count)));
    lay_out_legend(out_.worth, players, player_colours);
  }

  // The $100,000 line, named above it where there is room, else below.
  void lay_out_winning_line() {
    const ChartPanel& panel = out_.worth;
    const double y = y_of(panel, 100000);
    out_.lines.push_back({{{panel.plot.left, y}, {panel.plot.right, y}}, "#000000", 1, true});
    // The tick font's text is 16.8 high, so the name needs 26.8 above the line. When the axis ends
    // at exactly $100,000 the line is the plot's top edge, and the name goes below.
    const double room_above = y - panel.plot.top;
    const double baseline = room_above >= (ascent + descent) * tick_font.size + 10
                                ? y - 5 - descent * tick_font.size
                                : y + 5 + ascent * tick_font.size;
    ChartText label = text_at("$100,000: the winner", panel.plot.right - 8, baseline, tick_font,
                              TextAnchor::end, TextRole::winning_line, "#222222");
    // A white ground 3 wider than the text on each side. It has to be built before the label is
    // moved into the texts.
    out_.rects.push_back(
        {{label.box.left - 3, label.box.top, label.box.right + 3, label.box.bottom},
         "#ffffff",
         ""});
    out_.texts.push_back(std::move(label));
  }

  // A band over both panels for every round, titled with its headline.
  void lay_out_hover_bands() {
    // Each band is one round wide and centred on its round's point, and the last is cut in half by
    // the plot's right edge: with ten rounds over 930 the bands are 93 wide and the tenth 46.5. As
    // in lay_out_headlines, the headline comes from the entry before.
    const double band = (plot_right_ - plot_left_) / static_cast<double>(rounds_);
    for (std::size_t round = 1; round < chart_.rounds.size(); ++round) {
      const double x = x_of(static_cast<double>(round));
      out_.hover_bands.push_back(
          {{std::max(plot_left_, x - band / 2), out_.prices.plot.top,
            std::min(plot_right_, x + band / 2), out_.worth.plot.bottom},
           "Round " + std::to_string(round) + ": " + chart_.rounds[round].headline});
    }
  }

  const GameChart& chart_;
  std::size_t rounds_;
  // The left and right edges shared by both plots, set in lay_out once the axes are known.
  double plot_left_ = 0, plot_right_ = 0;
  ChartLayout out_;
};

}  // namespace

// Widens the range to round steps so that the first and last ticks enclose it: 7.3 to 18.9 gives a
// rough step of 2.32, so a step of 5 and ticks at 5, 10, 15 and 20. The two ends may come in
// either order.
ChartAxis axis_for(double least, double greatest) {
  if (greatest < least) std::swap(least, greatest);
  double span = greatest - least;
  // A lone 10 becomes 9 to 11, with a step of 0.5. A lone 0 becomes 0 to 1, as the low end is held
  // at zero.
  if (span <= 0) {
    // One value: a little either side of it.
    span = std::max(std::abs(greatest) * 0.2, 1.0);
    least = std::max(0.0, least - span / 2);
    greatest = least + span;
  }
  ChartAxis axis;
  axis.step = nice_step(span, 5);
  // The tolerances keep an end that already lies on a tick from being pushed a whole step outwards
  // by rounding.
  axis.low = std::floor(least / axis.step + 1e-9) * axis.step;
  axis.high = std::ceil(greatest / axis.step - 1e-9) * axis.step;
  if (axis.high <= axis.low) axis.high = axis.low + axis.step;
  const auto steps = static_cast<int>(std::llround((axis.high - axis.low) / axis.step));
  // Each tick is worked out from the low end rather than from the one before, so rounding errors
  // do not add up along the axis.
  for (int i = 0; i <= steps; ++i) axis.ticks.push_back(axis.low + axis.step * i);
  return axis;
}

// Returns round numbers, biggest move first. A move is the sum of the areas' changes without their
// signs, so a rise of 3 and a fall of 2 count as 5 and do not cancel. Rounds in which no price
// changed are left out.
std::vector<std::size_t> biggest_moves(const GameChart& chart) {
  std::vector<std::pair<double, std::size_t>> moves;
  for (std::size_t round = 1; round < chart.rounds.size(); ++round) {
    if (chart.rounds[round - 1].headline.empty()) continue;  // announced by no newspaper
    double moved = 0;
    for (int area = 0; area < area_count; ++area) {
      const auto at = static_cast<std::size_t>(area);
      moved += std::abs(dollars(chart.rounds[round].prices[at]) -
                        dollars(chart.rounds[round - 1].prices[at]));
    }
    if (moved > 0) moves.emplace_back(moved, round);
  }
  // Stable, so rounds with equal moves stay in the order they were played and the same chart gives
  // the same choice of headlines.
  std::stable_sort(moves.begin(), moves.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::size_t> rounds;
  for (const auto& [moved, round] : moves) rounds.push_back(round);
  return rounds;
}

ChartLayout lay_out_chart(const GameChart& chart) { return Layout(chart).lay_out(); }

}  // namespace td
