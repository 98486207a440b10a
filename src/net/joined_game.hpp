// SPDX-License-Identifier: GPL-3.0-or-later
// Joining a game that another machine hosts: the player's own keys go to
// the host, and the game plays only the keys the host sends back, stamped
// with their poll counts, so that every machine shows the same screens. The
// network runs in a thread of its own and hands the stamped keys over
// through a key mailbox.
#pragma once

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "net/game_host.hpp"
#include "net/net_address.hpp"
#include "net/net_notice.hpp"
#include "platform/key_script.hpp"
#include "platform/scripted_keys.hpp"

namespace td::net {

// How long a joined player waits for the host.
struct JoinTimings {
  // Reaching the host and its welcome take at most this long, or the
  // player gives up.
  std::chrono::milliseconds join{15000};
  // The WebSocket's closing handshake, once joined.
  std::chrono::milliseconds handshake{5000};
  // A host that answers no ping for this long is taken for gone.
  std::chrono::milliseconds idle{60000};
  // Saying goodbye on leaving takes at most this long.
  std::chrono::milliseconds goodbye{2000};
  // Once joined, a lost connection is tried again after first_retry, then
  // twice as long each time up to most_retry between tries, for the seat
  // time that the host keeps the player's seat: the one its welcome says,
  // or this one from a host that does not say.
  std::chrono::milliseconds first_retry{1000};
  std::chrono::milliseconds most_retry{15000};
  std::chrono::milliseconds seat{600000};
};

// Where a joined player's connection to the host stands, for the title
// and the line below the game.
struct JoinState {
  bool away = false;       // the connection is lost and being tried again
  bool host_gone = false;  // the last try found no host at all (or a proxy with none behind)
  int tries = 0;           // tries since it was lost
  std::chrono::milliseconds next_try{0};
  std::chrono::milliseconds seat_time{0};
};

struct JoinSettings {
  NetAddress host;
  bool secure = false;  // WSS: the host's certificate checked for its name
  // The certificates that the host's is trusted by; none: the system's.
  std::optional<std::filesystem::path> trusted;
  std::string code;
  // The WebSocket's path: a host's, or a table's on a table server
  // (/t/CODE/play, /t/CODE/watch), with ?open=N to open the table.
  std::string path{play_path};
  bool watching = false;  // a table's watcher: types nothing
  JoinTimings timings;
};

class JoinedGame {
 public:
  // How the game ended on this machine, when it was not its own doing.
  enum class Ending {
    none,
    keys_ran_out,  // the host's keys ran out (a headless host): the game ends here
    host_left,     // the host said goodbye
    lost,          // the host said something wrong: the connection is not tried again
    gave_up,       // the connection was lost and not back within the seat time
    refused,       // the host would not give this player its seat back
  };

  // Connects, says hello and receives the game so far; throws NetError with
  // one line when the host cannot be reached, refuses, or has not welcomed
  // this player by the join time (the game so far may take longer).
  explicit JoinedGame(const JoinSettings& settings);
  ~JoinedGame();
  JoinedGame(const JoinedGame&) = delete;
  JoinedGame& operator=(const JoinedGame&) = delete;

  const std::string& address() const { return address_; }
  bool watching() const { return watching_; }
  // The game so far, to replay without showing it before playing on live.
  const KeyScript& history() const;

  // Called on the network's thread when the host did not play a key.
  void on_notice(std::function<void(const NetNotice&)> notice);
  // The window's title and the line below the game as the connection
  // stands (JoinedKeys shows them).
  void title_with(std::function<std::string(const JoinState&)> title);
  void status_with(std::function<std::string(const JoinState&)> status);
  std::string title(const JoinState& state) const;
  std::string status(const JoinState& state) const;

  Ending ending() const;
  // Why the host left or the connection broke, as the host or the system
  // said it; empty when the host closed the connection without a word.
  std::string ending_reason() const;

  struct Network;  // the thread's side, in joined_game.cpp

 private:
  friend class JoinedKeys;
  std::string address_;
  bool watching_ = false;
  std::function<std::string(const JoinState&)> title_;
  std::function<std::string(const JoinState&)> status_;
  std::unique_ptr<Network> network_;
};

// The joined player's key tests: the host's stamped keys are played; the
// keys of the keyboard beneath are sent to the host as they are typed,
// numbered, up to key_window of them waiting for the host's answer (played
// or dropped); while the connection is lost they wait, and go once it is
// back. Ctrl-X and Alt-O leave this machine alone. A keyboard that runs out (a headless player's
// key script) tells the host it is done, and the game plays on with the host's keys until the host
// ends it.
class JoinedKeys : public PlatformLayer {
 public:
  // A watcher's keys are not sent: only its Ctrl-X, which leaves.
  JoinedKeys(Platform& keyboard, JoinedGame& game);
  ~JoinedKeys() override;

  KeyTest test_for_key() override;
  std::uint8_t read_key_byte() override;

  // Whether the game left here by this machine's own doing (its Ctrl-X, or
  // the host gone) rather than by a key the host sent.
  bool left_here() const { return left_here_; }

 private:
  void show(const JoinState& state);

  JoinedGame& game_;
  std::deque<KeyBytes> typed_;
  int shown_ = -1;  // the connection's changes shown
  bool away_ = false;
  bool keyboard_ = true;
  bool watching_ = false;
  bool done_sent_ = false;
  bool leaving_ = false;
  bool left_here_ = false;
};

}  // namespace td::net
