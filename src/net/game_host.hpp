// SPDX-License-Identifier: GPL-3.0-or-later
// Hosting a game that others join: the host's game takes the keys of its
// own keyboard and of every joined player in the order they come, stamps
// each with its poll count as the key recorder does, and sends the stamped
// keys to every player, who plays only those. The network runs in a thread
// of its own; the game meets it through a key mailbox of the players' keys
// (SharedKeyboard, in shared_keyboard.hpp) and the recorder's sink
// (broadcaster()).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "net/admission.hpp"
#include "net/code_tries.hpp"
#include "net/net_address.hpp"
#include "net/net_notice.hpp"
#include "net/net_protocol.hpp"
#include "platform/scripted_keys.hpp"

namespace td::net {

// Why a host cannot start or a player cannot join, as a value: the program
// says it in its own words.
struct NetFailure {
  enum class Kind {
    // Hosting: --host ADDRESS.
    unknown_name,      // the name is no address this machine can find
    not_this_machine,  // the address is not one of this machine's
    port_in_use,       // another program listens on the port
    no_permission,     // the system does not let this program listen there
    cannot_listen,     // any other reason
    // TLS: --tls-cert, --tls-key, --tls-ca; address is the file.
    tls_file_unreadable,    // detail is the system's reason
    not_a_certificate,      // no certificate in PEM form
    not_a_key,              // no private key in PEM form
    key_needs_pass_phrase,  // the key is protected by a pass phrase
    key_not_certificates,   // the key is not the certificate's; detail is the certificate's file
    // Joining: --join ADDRESS.
    cannot_find,   // the host's name is not found
    cannot_reach,  // no connection to the host
    not_a_game,    // the host does not speak the game's WebSocket
    refused,       // the host refused the hello; detail is its reason
    closed,        // the host closed the connection; detail what it said, if anything
    broken,        // the connection broke or the host said something wrong
    not_welcomed,  // no welcome by the join time
    not_trusted,   // the host's certificate is not trusted; detail is why
    table_taken,   // a table server has a table of that code already
    turned_away,   // a table server turned the request away; detail is its words
    unavailable,   // a proxy in front has no server for it now; detail is the proxy's status
  };
  Kind kind = Kind::cannot_listen;
  std::string address;  // as the user gave it
  std::string detail;   // the system's reason or the host's words; may be empty
};

// Listening on an address failed so: the kind of failure.
NetFailure::Kind listen_failure(const std::error_code& error);

class NetError : public std::runtime_error {
 public:
  explicit NetError(NetFailure failure)
      : std::runtime_error(failure.address + ": " + failure.detail), failure_(std::move(failure)) {}
  const NetFailure& failure() const { return failure_; }

 private:
  NetFailure failure_;
};

// How long the host waits for its players, and how fast they may talk.
struct HostTimings {
  // A player says hello this soon after connecting, and an HTTP request
  // comes whole this soon, or the connection is let go.
  std::chrono::milliseconds hello{5000};
  // After an answer, the next request on the same connection comes whole
  // this soon, or the connection is closed: an idle browser's keep-alive
  // holds no place for long.
  std::chrono::milliseconds keep_alive{2000};
  // A wrong code is answered this late, so that guessing codes is slow.
  std::chrono::milliseconds refusal{1000};
  // A player who answers no ping for this long is let go.
  std::chrono::milliseconds idle{30000};
  // The game over, the players' last messages go out within this time.
  std::chrono::milliseconds finish{3000};
  // A player whose connection is lost keeps its seat this long: it may
  // come back and play on.
  std::chrono::milliseconds seat{600000};
  // Each player may send this many messages at once, and this many a
  // second after that: far more than anyone types, far fewer than a flood.
  double message_burst = 100;
  double messages_per_second = 50;
};

// The files of --tls-cert and --tls-key.
struct TlsFiles {
  std::filesystem::path certificate;  // PEM: the host's certificate, then any it was issued by
  std::filesystem::path key;          // PEM: the certificate's private key, without a pass phrase
};

// A seat of a continued game, kept in its run's history: its player may
// come back to the continued host.
struct KeptSeat {
  int player = 0;
  std::string token_digest;  // of the seat's secret token (seat_token.hpp)
};

// A key of the continued game that a player typed: the index of the key in
// the game's keys, the seat, and the number the player gave it.
struct TypedKey {
  std::size_t index = 0;
  int player = 0;
  std::uint64_t number = 0;
};

struct HostSettings {
  NetAddress address;           // where to listen
  std::optional<TlsFiles> tls;  // serve HTTPS and WSS with this certificate, not HTTP and WS
  // Where players reach the host through a reverse proxy; its name is one
  // of the host's own.
  std::optional<PublicUrl> public_url;
  std::filesystem::path site;  // the browser build to serve
  int players = 1;             // a headless host ends once this many have joined and are done
  // The names a request may give the host by; by default this machine's
  // (machine_names()).
  std::optional<std::vector<std::string>> names;
  // The join code, as chosen_join_code gives it; a new one when none.
  std::optional<std::string> code;
  HostTimings timings;
  HostLimits limits;
  CodeTryLimits code_tries;
  // A continued game: its seats, who typed its keys, and how many keys its
  // replay records before it plays on live.
  std::vector<KeptSeat> seats;
  std::vector<TypedKey> typed;
  std::size_t replayed = 0;
};

// What the host has refused and dropped, for the closing note and tests.
struct HostCounts {
  int joined = 0;
  int rejoined = 0;                        // players who came back to their seats
  std::array<int, fault_count> dropped{};  // by Fault
  int wrong_code = 0;                      // hellos with a code that is not the game's
  int no_hello = 0;                        // connections that said no hello in time
  int bad_hello = 0;                       // connections whose first message was no hello
  int foreign_page = 0;                    // requests from a page of a name not the host's
  int foreign_host = 0;                    // requests for a name not the host's
  int full = 0;                            // turned away: too many connections at once
  int too_often = 0;                       // turned away: its address connects too often
  int address_full = 0;                    // turned away: its address had its share waiting
  int given_up = 0;                        // let go, waiting longest, to make room
  int code_too_soon = 0;                   // hellos too soon after wrong codes, unchecked
  int bad_requests = 0;                    // HTTP requests that were not understood
};

// A key a player typed, as the game reads it.
struct PlayerKey {
  int player = 0;  // from 1, in the order the players joined
  KeyBytes key{0, std::nullopt};
  std::uint64_t number = 0;  // the number the player gave it; 0: none
};

class GameHost {
 public:
  // Listens and starts the network's thread; throws NetError when it cannot.
  explicit GameHost(const HostSettings& settings);
  // Closes every connection and lets the network's thread finish.
  ~GameHost();
  GameHost(const GameHost&) = delete;
  GameHost& operator=(const GameHost&) = delete;

  // Where the host listens ("127.0.0.1:7777", "0.0.0.0:7777") and the code
  // players type.
  std::string address() const;
  // Where players join: the address listened on, or, listening on every
  // address of this machine (0.0.0.0, ::), each of them, those that other
  // machines reach first.
  const std::vector<std::string>& join_addresses() const { return join_addresses_; }
  bool on_every_address() const { return on_every_address_; }
  std::uint16_t port() const { return port_; }
  // Whether the host speaks TLS itself (HTTPS and WSS).
  bool secure() const { return secure_; }
  // Where players reach the host through a proxy, when it is behind one.
  const std::optional<PublicUrl>& public_url() const { return public_url_; }
  const std::string& code() const { return code_; }
  // Why browsers cannot join, when they cannot (no browser build).
  const std::string& site_note() const { return site_note_; }

  // Called on the network's thread when a player joined or left.
  void on_notice(std::function<void(const NetNotice&)> notice);
  // The window's title while this many players are here.
  void title_with(std::function<std::string(int players_here)> title);
  std::string title(int players_here) const;
  // The line below the game while this many players are here (the join
  // code, who joined or left last), where the frontend has room for one.
  void status_with(std::function<std::string(int players_here)> status);
  std::string status(int players_here) const;

  // The recorder's sink: every key the game reads, stamped, for every player.
  KeySink& broadcaster() { return broadcaster_; }

  // What a continued host needs to give the players their seats again,
  // told before any player hears of it: a seat made (on the network's
  // thread, before its welcome; the seats made before this is set are told
  // at once), and a key of a player's recorded (on the game's thread,
  // before the key is sent).
  void keep_seats_with(std::function<void(const KeptSeat&)> seat);
  void keep_typists_with(std::function<void(const TypedKey&)> typed);

  // The game's side (SharedKeyboard). The waker is called, from the
  // network's thread, whenever a player's key comes.
  void set_waker(std::function<void()> waker);
  std::optional<PlayerKey> take_key();
  // Blocks until a player's key comes (true) or a headless host's game is
  // over (false): the wanted number of players have joined and every one
  // still here has said it is done.
  bool wait_for_key();
  // The player whose key the game reads now (0: the host's own), and the
  // number the player gave it.
  void set_typist(int player, std::uint64_t number = 0);
  // How many players are in the game now, and how many are away (their
  // connection lost, their seats kept).
  int players_here() const;
  int players_away() const;

  // The game has ended: every player is sent what is left of the keys, then
  // "end" (the host's keys ran out) or "bye"; returns once they are sent or
  // the finish time has passed.
  void finish(bool keys_ran_out, const std::string& reason);

  HostCounts counts() const;

  struct Network;  // the thread's side, in host_network.hpp

 private:
  class Broadcaster : public KeySink {
   public:
    explicit Broadcaster(GameHost& host) : host_(host) {}
    void record(std::string_view token) override;

   private:
    GameHost& host_;
  };

  std::string code_;
  std::string site_note_;
  std::vector<std::string> join_addresses_;
  bool on_every_address_ = false;
  std::uint16_t port_ = 0;
  bool secure_ = false;
  std::optional<PublicUrl> public_url_;
  std::function<std::string(int)> title_;
  std::function<std::string(int)> status_;
  std::function<void(const TypedKey&)> typists_;
  Broadcaster broadcaster_{*this};
  std::unique_ptr<Network> network_;
};

}  // namespace td::net
