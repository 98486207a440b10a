#include "app/saved_games.hpp"

#include "platform/headless/headless_frontend.hpp"
#include "platform/scripted_keys.hpp"
#include "trading/money.hpp"

namespace td {
namespace {

// Counts the key bytes that the game reads through it.
class CountedKeys : public PlatformLayer {
 public:
  using PlatformLayer::PlatformLayer;
  std::uint8_t read_key_byte() override {
    ++read_;
    return inner_.read_key_byte();
  }
  std::size_t read() const { return read_; }

 private:
  std::size_t read_ = 0;
};

class WatchEvents : public GameEvents {
 public:
  WatchEvents(const ReplayWatch& watch, const CountedKeys& keys) : watch_(watch), keys_(keys) {}
  void attach(const Game& game) { game_ = &game; }
  void video_mode_set(std::uint8_t mode) override {
    if (mode != video_mode::graphics) return;
    own_state_ = false;
    if (watch_.game_started) watch_.game_started(++games_);
  }
  void wait_started(unsigned long /*n*/, const VideoPage& /*displayed*/) override {
    if (game_->state().player_count == 0) own_state_ = true;
    if (watch_.key_wait) watch_.key_wait(*game_, keys_.read(), own_state_);
  }

 private:
  const ReplayWatch& watch_;
  const CountedKeys& keys_;
  const Game* game_ = nullptr;
  int games_ = 0;
  bool own_state_ = false;
};

std::string computer_name() {
  std::string name(text_of(Message::computer_name));
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

std::vector<PlayerWorth> worth_of(const GameState& state) {
  GameState valued = state;
  compute_totals(valued);
  std::vector<PlayerWorth> players;
  for (int slot = 0; slot < slot_count; ++slot) {
    if (!slot_plays(valued, slot)) continue;
    const std::string name =
        slot == computer_slot ? computer_name() : valued.names[static_cast<std::size_t>(slot)];
    players.push_back({name, valued.total[static_cast<std::size_t>(slot)]});
  }
  return players;
}

}  // namespace

void replay_keys(const KeyScript& keys, const ReplayWatch& watch) {
  const std::unique_ptr<Platform> headless = make_headless_frontend();
  ScriptedKeys scripted(*headless, keys);
  CountedKeys counted(scripted);
  WatchEvents events(watch, counted);
  auto game = std::make_unique<Game>(counted, &events);
  events.attach(*game);
  try {
    game->start_up();
  } catch (const Leave&) {
  } catch (const ScriptEnded&) {
  }
}

std::vector<GameInRun> games_in(const KeyScript& keys) {
  std::vector<GameInRun> games;
  GameInRun current;
  bool waited = false;
  bool counted = false;
  const auto close = [&] {
    if (counted) games.push_back(current);
  };
  const auto start = [&](int number) {
    close();
    current = {};
    current.number = number;
    waited = counted = false;
  };
  const auto wait = [&](const Game& game, std::size_t read, bool own_state) {
    if (!waited) current.first_byte = read;
    waited = true;
    current.key_bytes = read;
    const GameState& state = game.state();
    counted = own_state && state.player_count > 0;
    if (counted) {
      current.rounds = game.round_number();
      current.players = worth_of(state);
    }
  };
  replay_keys(keys, {start, wait});
  close();
  return games;
}

}  // namespace td
