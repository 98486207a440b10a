// One running game: every piece of state the program has, and every
// operation of the game as a member, spread over the files of its subsystem.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/game_events.hpp"
#include "core/money.hpp"
#include "core/platform.hpp"
#include "screen/screen.hpp"

namespace td {

// restart_program unwinds to the top of start_up with this.
struct Restart {};
// leave_program unwinds to main with this; status is the program's exit status.
struct Leave {
  int status;
};

// The game's only source of chance: four counters stepped before every poll
// of the keyboard, in lockstep through one cycle of 35 states.
struct ChanceCounters {
  std::uint16_t chance_five = 0;      // 0-4
  std::uint16_t chance_seven_a = 0;   // 0-6
  std::uint16_t chance_seven_b = 3;   // 0-6
  std::uint8_t chance_headline = 70;  // 70-104: the message of a headline
  void step();
  // The same as polls single steps: the four run through one cycle of 35
  // states together, so only the count modulo 35 matters.
  void advance(std::uint64_t polls) {
    for (std::uint64_t i = polls % cycle_length; i > 0; --i) step();
  }
  static constexpr std::uint64_t cycle_length = 35;
};

// A pending price movement: low byte the magnitude in cents, high byte the
// direction (0 up, anything else down).
using MovementWord = std::uint16_t;
constexpr std::uint8_t direction_of(MovementWord word) {
  return static_cast<std::uint8_t>(word >> 8);
}
constexpr std::uint8_t magnitude_of(MovementWord word) {
  return static_cast<std::uint8_t>(word & 0xFF);
}
constexpr bool is_rise(MovementWord word) {
  return direction_of(word) == 0 && magnitude_of(word) != 0;
}
constexpr bool is_drop(MovementWord word) {
  return direction_of(word) != 0 && magnitude_of(word) != 0;
}

// Everything that belongs to one game, reset at every new game.
struct GameState {
  // Players.
  std::uint8_t player_count = 0;  // 0: not set yet
  char computer_plays = 0;        // 'Y' or 'N' once answered

  // Money records; two-dimensional ones by slot, then area (index area - 1).
  std::array<MoneyAmount, slot_count> cash{};
  std::array<MoneyAmount, slot_count> equities{};
  std::array<MoneyAmount, slot_count> total{};
  std::array<std::array<Holding, area_count>, slot_count> holdings{};
  std::array<std::array<MoneyAmount, area_count>, slot_count> holding_values{};
  std::array<MoneyAmount, area_count> prices{};
  std::optional<std::uint8_t> winner_slot;

  // The market: pending movements by area, and what a session hands on.
  std::array<MovementWord, area_count> movements{};
  std::uint8_t paper_headline = 0;
  std::uint16_t news_picture_pick = 0;
  std::uint16_t session_picture_pick = 0;
};

class Game {
 public:
  explicit Game(Platform& platform, GameEvents* events = nullptr);
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // The program: runs games without end; leaves only by throwing Leave.
  [[noreturn]] void start_up();

  // --- game control ----------------------------------------------------------
  void start_up_screens();  // start-up steps 1-11, up to the new game
  void new_game();
  void play_round();
  void show_draw_page();
  void show_and_swap_pages();
  [[noreturn]] void restart_program();

  std::uint8_t wait_key();
  void poll_key();
  std::uint8_t read_key();
  void ring_bell();
  std::uint8_t show_error();
  [[noreturn]] void leave_program();
  void set_video_mode(std::uint8_t mode);

  // --- new game and scoreboard --------------------------------------------
  void reset_game_state();
  void show_player_count_prompt();
  void read_player_count();
  void read_player_names();
  void ask_computer_player();
  void show_scoreboard();
  void draw_scoreboard_frame();
  void print_name_column();
  void print_score_columns();
  void print_equities_column();
  void print_cash_column();
  void print_total_column();

  // --- money -----------------------------------------------------------------
  void clear_accumulator();
  void normalise_accumulator();
  void value_holdings();
  void compute_totals();
  void compute_cost();
  void parse_quantity();
  void split_quantity();
  void buy_shares();
  void sell_shares();
  void format_amount(std::uint16_t first, std::uint16_t second, std::uint16_t third);
  void format_amount(const MoneyAmount& amount) {
    format_amount(amount.thousands, amount.units, amount.cents);
  }
  void format_amount(const Holding& holding) {
    format_amount(holding.thousands, holding.units, holding.zero);
  }
  // Prints count records from first, one below another from the cursor.
  void print_amount_column(const MoneyAmount* first, int count);
  void print_amount_column(const Holding* first, int count);
  void locate_holding();
  void locate_player_money();
  void locate_price();

  // --- portfolio and trading ---------------------------------------------------
  void run_portfolio_turns();
  void buy_dialogue();
  void sell_dialogue();
  void read_area_digit();
  void read_quantity();
  void compute_max_buyable();
  void load_sell_limit();
  void print_price_column();
  void print_shares_column();
  void print_value_column();
  void print_market_value();
  void print_cash_on_hand();
  void print_area_names();
  void draw_portfolio_box();

  // --- market ------------------------------------------------------------------
  void clear_movements();
  void merge_headline(int headline);
  std::uint16_t dividend_rate(int area) const;
  std::uint16_t pay_dividend(int area);
  void apply_gain(int area);
  bool apply_loss(int area);
  void run_market_session();
  void show_dividends();
  void show_gainers();
  void show_losers();
  void show_newspaper();
  void print_headline();

  // --- computer trader ---------------------------------------------------------
  void computer_turn();
  void computer_sell();
  void computer_buy();
  void computer_buy_area();

  // --- state -------------------------------------------------------------------
  Screen screen;
  ChanceCounters counters;
  GameState state;

  // Game control.
  std::uint8_t other_page = 0;
  std::uint8_t displayed_page = 0;
  std::uint16_t round_number = 0;
  std::uint8_t last_key = 0;
  unsigned long wait_count = 0;  // wait_key calls since the program started

  // Work records of the money arithmetic.
  MoneyAmount accumulator;
  Quantity quantity;
  bool whole_part_only = false;
  std::uint8_t row_step = 1;
  Holding* located_holding = nullptr;
  MoneyAmount* located_cash = nullptr;
  MoneyAmount* located_price = nullptr;

  // Work state of the portfolio phase and the trading dialogue.
  std::uint16_t current_player = 0;
  bool first_prompt_done = false;
  std::uint8_t action_letter = 0;
  std::uint16_t selected_area = 1;
  std::uint16_t share_limit = 0;
  std::array<char, 10> digit_buffer{};
  std::uint16_t digit_count = 0;
  CellPosition prompt_position{0, 0};

 private:
  Platform& platform_;
  GameEvents* events_;
};

}  // namespace td
