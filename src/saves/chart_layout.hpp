// SPDX-License-Identifier: GPL-3.0-or-later
// Where everything of a game's chart goes, as values: the texts with the
// boxes they may fill, the lines, the rectangles, the scales of the two
// panels and the headlines printed over the biggest moves. The SVG picture
// (chart_svg) draws exactly this; the tests check it (nothing overlaps,
// everything inside the picture, the axes follow the figures).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "saves/chart_text.hpp"
#include "saves/game_chart.hpp"

namespace td {

struct ChartBox {
  double left = 0, top = 0, right = 0, bottom = 0;
};
bool boxes_overlap(const ChartBox& a, const ChartBox& b);
bool box_inside(const ChartBox& inner, const ChartBox& outer);

enum class TextAnchor { start, middle, end };

// What a text is, for the tests and for the order of drawing.
enum class TextRole { title, subtitle, heading, tick, axis_name, legend, winning_line, headline };

struct ChartText {
  std::string text;
  double x = 0;         // where the anchor is
  double baseline = 0;  // y of the baseline
  ChartFont font;
  TextAnchor anchor = TextAnchor::start;
  std::string colour = "#000000";
  TextRole role = TextRole::title;
  ChartBox box;  // the most the text covers
};

struct ChartLine {
  std::vector<std::pair<double, double>> points;
  std::string colour;
  double width = 1;
  bool dashed = false;
};

struct ChartRect {
  ChartBox box;
  std::string fill;  // empty: none
  std::string stroke;
};

// Somewhere to hover for the headline of a round.
struct ChartHoverBand {
  ChartBox box;
  std::string tooltip;
};

// A panel's scale: dollars from low to high, a tick every step.
struct ChartAxis {
  double low = 0, high = 1, step = 1;
  std::vector<double> ticks;
};

struct ChartPanel {
  ChartBox plot;
  ChartAxis axis;
};

struct ChartLayout {
  double width = 0, height = 0;
  ChartPanel prices, worth;
  bool winning_line_shown = false;
  std::vector<std::size_t> headline_rounds;  // the rounds whose moves carry their headline
  std::vector<ChartLine> lines;              // drawn first, in order
  std::vector<ChartRect> rects;              // then these
  std::vector<ChartText> texts;              // then these
  std::vector<ChartHoverBand> hover_bands;   // over everything, unseen
};

// The scale of a panel: round steps (1, 2 or 5 times a power of ten), from
// a tick at or below the least value to one at or above the greatest.
ChartAxis axis_for(double least, double greatest);

// The rounds whose market session moved the prices most, biggest first:
// the sum of every area's change, for the rounds whose moves a headline
// announced (the newspaper of the round before).
std::vector<std::size_t> biggest_moves(const GameChart& chart);

ChartLayout lay_out_chart(const GameChart& chart);

}  // namespace td
