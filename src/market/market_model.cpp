// The market model: pending movements, the dividend and headline tables,
// and the arithmetic of dividends, gains and losses.
#include "control/game.hpp"

namespace td {
namespace {

// Cents paid on one share, by chance_five (row) and area (column).
constexpr std::uint16_t DividendTable[5][area_count] = {
    {225, 200, 25, 25, 50, 100, 25},    {200, 175, 100, 75, 50, 150, 75},
    {150, 125, 125, 100, 75, 225, 125}, {100, 75, 150, 150, 150, 100, 150},
    {25, 25, 175, 225, 175, 75, 225},
};

constexpr MovementWord up(int cents) { return static_cast<MovementWord>(cents); }
constexpr MovementWord down(int cents) { return static_cast<MovementWord>(0x0800 + cents); }

// How each headline (messages 70-104, row = message - 70) moves the areas
// Metals, Oil, Utilities, Transportation, Bonds, Housing Market, Industrials.
constexpr MovementWord HeadlineEffectTable[35][area_count] = {
    {up(200), down(100), down(100), down(200), up(25), up(100), down(200)},       // 70
    {up(250), down(100), down(200), up(25), down(200), down(200), up(25)},        // 71
    {up(100), up(100), down(100), up(100), down(100), down(200), up(100)},        // 72
    {down(250), 0, up(100), up(200), down(100), up(100), up(100)},                // 73
    {down(200), down(100), up(200), down(100), up(200), up(200), down(200)},      // 74
    {down(100), up(200), down(100), down(100), down(200), down(100), down(100)},  // 75
    {down(100), up(250), down(200), down(200), up(100), down(100), up(200)},      // 76
    {0, up(100), up(100), up(100), 0, up(100), down(200)},                        // 77
    {up(200), down(250), up(200), up(200), up(200), up(200), up(100)},            // 78
    {up(100), down(200), up(100), up(100), up(100), down(100), up(100)},          // 79
    {up(200), down(100), down(200), down(100), up(200), down(100), down(100)},    // 80
    {down(200), down(100), down(250), up(100), down(200), down(100), down(100)},  // 81
    {up(25), up(25), up(100), down(25), up(100), up(100), up(25)},                // 82
    {down(100), up(200), up(250), up(200), up(200), up(50), up(200)},             // 83
    {up(100), up(100), up(200), up(100), up(100), up(100), up(100)},              // 84
    {up(100), up(100), down(100), down(200), down(100), down(100), down(100)},    // 85
    {down(100), down(100), 0, down(250), up(100), down(100), down(200)},          // 86
    {0, up(100), up(100), up(100), up(100), up(100), down(100)},                  // 87
    {up(100), up(200), down(100), up(250), down(100), up(100), up(200)},          // 88
    {up(100), up(100), up(100), up(200), up(100), 0, up(100)},                    // 89
    {up(100), up(100), up(100), down(100), down(200), down(100), down(100)},      // 90
    {up(200), up(200), down(100), down(200), down(250), down(25), down(100)},     // 91
    {down(25), up(100), 0, down(25), up(100), down(25), up(100)},                 // 92
    {down(200), down(200), up(200), up(200), up(250), up(200), up(100)},          // 93
    {down(100), down(100), up(100), down(100), up(200), up(100), up(100)},        // 94
    {up(100), down(100), down(100), 0, down(100), down(200), down(100)},          // 95
    {down(100), down(200), up(100), down(100), down(200), down(250), down(100)},  // 96
    {up(100), up(100), up(100), up(100), up(100), up(100), up(100)},              // 97
    {down(200), up(100), down(200), down(100), up(100), up(250), up(200)},        // 98
    {down(100), up(50), up(50), up(50), down(100), up(200), down(100)},           // 99
    {down(100), down(100), down(100), up(100), down(100), down(200), down(200)},  // 100
    {down(200), down(200), up(100), up(100), down(100), down(100), down(250)},    // 101
    {up(100), down(100), up(200), down(100), down(100), down(100), up(100)},      // 102
    {up(200), up(200), down(200), down(100), up(100), up(100), up(250)},          // 103
    {down(100), up(100), up(100), up(200), down(100), up(200), up(200)},          // 104
};

constexpr MovementWord make_word(std::uint8_t direction, int magnitude) {
  return static_cast<MovementWord>(direction << 8 | magnitude);
}

constexpr MovementWord merge_words(MovementWord old_word, MovementWord new_word) {
  const std::uint8_t d_old = direction_of(old_word);
  const std::uint8_t d_new = direction_of(new_word);
  const int m_old = magnitude_of(old_word);
  const int m_new = magnitude_of(new_word);
  if (d_old == d_new) return make_word(d_old, m_old > m_new ? m_old : m_new);
  if (m_old == m_new) return 0;
  return m_old > m_new ? make_word(d_old, m_old - m_new) : make_word(d_new, m_new - m_old);
}

constexpr std::uint16_t floor_price_dollars = 10;  // below $11.00 a drop is 25 cents
constexpr int floor_drop = 25;

// The largest price the words hold: a gain that would pass it stops there
// instead of wrapping round.
constexpr std::uint64_t largest_price_dollars = 65535;
constexpr MoneyAmount largest_price{0, 65535, 99};

}  // namespace

void Game::clear_movements() { state.movements.fill(0); }

void Game::merge_headline(int headline) {
  const auto& row = HeadlineEffectTable[headline - msg::first_headline];
  for (int area = 0; area < area_count; ++area) {
    MovementWord merged = merge_words(state.movements[area], row[area]);
    if (is_drop(merged) && state.prices[area].units <= floor_price_dollars) {
      merged = make_word(direction_of(merged), floor_drop);
    }
    state.movements[area] = merged;
  }
}

std::uint16_t Game::dividend_rate(int area) const {
  return DividendTable[counters.chance_five][area - 1];
}

std::uint16_t Game::pay_dividend(int area) {
  const std::uint16_t rate = dividend_rate(area);
  for (int slot = 0; slot < slot_count; ++slot) {
    accumulator = amount_from_cents(shares_of(state.holdings[slot][area - 1]) * rate);
    state.cash[slot] = add_amounts(state.cash[slot], accumulator);
  }
  return rate;
}

void Game::apply_gain(int area) {
  MoneyAmount& price = state.prices[area - 1];
  const int magnitude = magnitude_of(state.movements[area - 1]);
  std::uint32_t dollars = price.units + magnitude / 100u;
  std::uint32_t cents = price.cents + magnitude % 100u;
  if (cents >= 100) {
    cents -= 100;
    dollars += 1;
  }
  if (dollars > largest_price_dollars) {
    price = largest_price;
    return;
  }
  price.units = static_cast<std::uint16_t>(dollars);
  price.cents = static_cast<std::uint16_t>(cents);
}

bool Game::apply_loss(int area) {
  MoneyAmount& price = state.prices[area - 1];
  const int magnitude = magnitude_of(state.movements[area - 1]);
  const int whole = magnitude / 100;
  const int part = magnitude % 100;
  if (whole >= price.units) return false;
  price.units = static_cast<std::uint16_t>(price.units - whole);
  if (price.cents >= part) {
    price.cents = static_cast<std::uint16_t>(price.cents - part);
  } else {
    price.cents = static_cast<std::uint16_t>(price.cents + 100 - part);
    price.units = static_cast<std::uint16_t>(price.units - 1);
  }
  return true;
}

}  // namespace td
