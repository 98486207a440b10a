#include "saves/game_chart.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "market/headlines.hpp"
#include "players/new_game_setup.hpp"
#include "screen/messages.hpp"
#include "trading/money.hpp"

namespace td {
namespace {

double dollars(const MoneyAmount& amount) {
  return static_cast<double>(amount_in_cents(amount)) / 100.0;
}

std::vector<MoneyAmount> worth_in_order(const GameState& state) {
  GameState valued = state;
  compute_totals(valued);
  std::vector<MoneyAmount> worth;
  for (int slot = 0; slot < slot_count; ++slot) {
    if (slot_plays(valued, slot)) worth.push_back(valued.total[static_cast<std::size_t>(slot)]);
  }
  return worth;
}

// --- drawing -----------------------------------------------------------------

constexpr int width = 1280;
constexpr int panel_height = 380;
constexpr int left_margin = 90;
constexpr int legend_width = 210;
constexpr int plot_width = width - left_margin - legend_width - 30;
constexpr int top_of_prices = 120;
constexpr int top_of_worth = top_of_prices + panel_height + 90;
constexpr int height = top_of_worth + panel_height + 60;

// Colours that stay apart on white and on paper.
constexpr const char* area_colours[area_count] = {"#aa5500", "#000000", "#0000aa", "#aa0000",
                                                  "#00aa00", "#aa00aa", "#008888"};
constexpr const char* player_colours[slot_count] = {"#0000aa", "#aa0000", "#00aa00", "#aa00aa",
                                                    "#555555"};

std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// The dollars shown by an axis tick: whole dollars, thousands as "k".
std::string tick_label(double value) {
  char text[32];
  if (value >= 1000) {
    std::snprintf(text, sizeof text, "$%gk", value / 1000);
  } else {
    std::snprintf(text, sizeof text, "$%g", value);
  }
  return text;
}

// A round step for about count ticks up to top: 1, 2 or 5 times a power of ten.
double nice_step(double top, int count) {
  const double rough = std::max(top / count, 1e-9);
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
    if (rough <= factor * power) return factor * power;
  }
  return 10 * power;
}

struct Panel {
  int top;
  std::string heading;
  double top_value;  // dollars at the top of the plot
  double step;
};

class Drawing {
 public:
  Drawing(const GameChart& chart) : chart_(chart) {
    rounds_ = std::max<std::size_t>(chart.rounds.size(), 2) - 1;
  }

  std::string svg() {
    out_ << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\""
         << height << "\" viewBox=\"0 0 " << width << ' ' << height
         << "\" font-family=\"DejaVu Sans, Verdana, Arial, sans-serif\" font-size=\"15\">\n"
         << "<title>" << escaped(chart_.title) << "</title>\n"
         << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n"
         << "<text x=\"" << left_margin << "\" y=\"40\" font-size=\"24\" font-weight=\"bold\">"
         << escaped(chart_.title) << "</text>\n"
         << "<text x=\"" << left_margin << "\" y=\"70\" fill=\"#444444\">" << rounds_text()
         << " — hover over a round for its headline</text>\n";
    draw_prices();
    draw_worth();
    draw_headline_marks();
    out_ << "</svg>\n";
    return out_.str();
  }

 private:
  std::string rounds_text() const {
    const std::size_t played = chart_.rounds.empty() ? 0 : chart_.rounds.size() - 1;
    return std::to_string(played) + (played == 1 ? " round" : " rounds");
  }

  double x_of(std::size_t round) const {
    return left_margin + static_cast<double>(plot_width) * static_cast<double>(round) /
                             static_cast<double>(rounds_);
  }
  double y_of(const Panel& panel, double value) const {
    return panel.top + panel_height - panel_height * value / panel.top_value;
  }

  Panel panel(int top, std::string heading, double largest) const {
    const double step = nice_step(largest, 6);
    const double top_value = std::max(step, std::ceil(largest / step) * step);
    return {top, std::move(heading), top_value, step};
  }

  void draw_axes(const Panel& panel) {
    out_ << "<text x=\"" << left_margin << "\" y=\"" << panel.top - 12
         << "\" font-size=\"18\" font-weight=\"bold\">" << escaped(panel.heading) << "</text>\n";
    for (double value = 0; value <= panel.top_value + panel.step / 2; value += panel.step) {
      const std::string y = number(y_of(panel, value));
      out_ << "<line x1=\"" << left_margin << "\" y1=\"" << y << "\" x2=\""
           << left_margin + plot_width << "\" y2=\"" << y << "\" stroke=\"#dddddd\"/>\n"
           << "<text x=\"" << left_margin - 8 << "\" y=\"" << y
           << "\" text-anchor=\"end\" dominant-baseline=\"middle\">" << tick_label(value)
           << "</text>\n";
    }
    const double round_step = std::max(1.0, nice_step(static_cast<double>(rounds_), 10));
    for (double round = 0; round <= static_cast<double>(rounds_); round += round_step) {
      const std::string x = number(x_of(static_cast<std::size_t>(round)));
      out_ << "<text x=\"" << x << "\" y=\"" << panel.top + panel_height + 20
           << "\" text-anchor=\"middle\">" << static_cast<long>(round) << "</text>\n";
    }
    out_ << "<text x=\"" << left_margin + plot_width / 2 << "\" y=\""
         << panel.top + panel_height + 42
         << "\" text-anchor=\"middle\" fill=\"#444444\">round</text>\n"
         << "<rect x=\"" << left_margin << "\" y=\"" << panel.top << "\" width=\"" << plot_width
         << "\" height=\"" << panel_height << "\" fill=\"none\" stroke=\"#000000\"/>\n";
  }

  template <typename ValueOf>
  void draw_line(const Panel& panel, const char* colour, ValueOf value_of) {
    out_ << "<polyline fill=\"none\" stroke=\"" << colour
         << "\" stroke-width=\"2\" stroke-linejoin=\"round\" points=\"";
    for (std::size_t round = 0; round < chart_.rounds.size(); ++round) {
      out_ << number(x_of(round)) << ',' << number(y_of(panel, value_of(chart_.rounds[round])))
           << ' ';
    }
    out_ << "\"/>\n";
  }

  void draw_legend(const Panel& panel, const std::vector<std::string>& names,
                   const char* const* colours) {
    const int x = left_margin + plot_width + 24;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const int y = panel.top + 12 + 24 * static_cast<int>(i);
      out_ << "<line x1=\"" << x << "\" y1=\"" << y << "\" x2=\"" << x + 28 << "\" y2=\"" << y
           << "\" stroke=\"" << colours[i] << "\" stroke-width=\"3\"/>\n"
           << "<text x=\"" << x + 36 << "\" y=\"" << y << "\" dominant-baseline=\"middle\">"
           << escaped(names[i]) << "</text>\n";
    }
  }

  void draw_prices() {
    double largest = 1;
    for (const ChartRound& round : chart_.rounds) {
      for (const MoneyAmount& price : round.prices) largest = std::max(largest, dollars(price));
    }
    const Panel prices = panel(top_of_prices, "Prices of the market areas", largest);
    draw_axes(prices);
    std::vector<std::string> names;
    for (int area = 1; area <= area_count; ++area) {
      names.emplace_back(text_of(area_name(area)));
      draw_line(prices, area_colours[area - 1], [area](const ChartRound& round) {
        return dollars(round.prices[static_cast<std::size_t>(area - 1)]);
      });
    }
    draw_legend(prices, names, area_colours);
  }

  void draw_worth() {
    double largest = 100000;  // the winning worth is always in view
    for (const ChartRound& round : chart_.rounds) {
      for (const MoneyAmount& worth : round.worth) largest = std::max(largest, dollars(worth));
    }
    const Panel worth = panel(top_of_worth, "Total worth of the players", largest);
    draw_axes(worth);
    const std::string winning = number(y_of(worth, 100000));
    out_ << "<line x1=\"" << left_margin << "\" y1=\"" << winning << "\" x2=\""
         << left_margin + plot_width << "\" y2=\"" << winning
         << "\" stroke=\"#000000\" stroke-dasharray=\"6 4\"/>\n"
         << "<text x=\"" << left_margin + 8 << "\" y=\"" << number(y_of(worth, 100000) - 6)
         << "\" fill=\"#444444\">$100,000: the winner</text>\n";
    for (std::size_t player = 0; player < chart_.players.size(); ++player) {
      draw_line(worth, player_colours[player], [player](const ChartRound& round) {
        return player < round.worth.size() ? dollars(round.worth[player]) : 0.0;
      });
    }
    draw_legend(worth, chart_.players, player_colours);
  }

  // A band over both panels for every round, titled with its headline.
  void draw_headline_marks() {
    const double band = static_cast<double>(plot_width) / static_cast<double>(rounds_);
    for (std::size_t round = 1; round < chart_.rounds.size(); ++round) {
      const double x = x_of(round);
      out_ << "<g><title>Round " << round << ": " << escaped(chart_.rounds[round].headline)
           << "</title><rect x=\"" << number(x - band / 2) << "\" y=\"" << top_of_prices
           << "\" width=\"" << number(band) << "\" height=\""
           << top_of_worth + panel_height - top_of_prices
           << "\" fill=\"none\" stroke=\"none\" pointer-events=\"all\"/><line x1=\"" << number(x)
           << "\" y1=\"" << top_of_prices + panel_height << "\" x2=\"" << number(x) << "\" y2=\""
           << top_of_prices + panel_height - 6 << "\" stroke=\"#000000\"/></g>\n";
    }
  }

  const GameChart& chart_;
  std::size_t rounds_;
  std::ostringstream out_;
};

}  // namespace

GameChart chart_of(const KeyScript& keys, const GameInRun& game, std::string title) {
  GameChart chart;
  chart.title = std::move(title);
  for (const PlayerWorth& player : game.players) chart.players.push_back(player.name);
  const GameState start = new_game_state({});
  ChartRound first;
  first.prices = start.prices;
  first.worth.assign(game.players.size(), start.cash[0]);
  chart.rounds.push_back(first);

  int number = 0;
  const KeyScript played_keys(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                               game.key_bytes, keys.size())));
  replay_keys(played_keys, {
                               [&](int started) { number = started; },
                               [&](const Game& played, std::size_t /*read*/, bool own_state) {
                                 if (number != game.number || !own_state) return;
                                 if (played.round_number() < static_cast<int>(chart.rounds.size()))
                                   return;
                                 const GameState& state = played.state();
                                 ChartRound round;
                                 round.prices = state.prices;
                                 round.worth = worth_in_order(state);
                                 round.headline = std::string(headline(state.paper_headline).text);
                                 chart.rounds.push_back(std::move(round));
                               },
                           });
  return chart;
}

std::string chart_svg(const GameChart& chart) { return Drawing(chart).svg(); }

}  // namespace td
