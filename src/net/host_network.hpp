// SPDX-License-Identifier: GPL-3.0-or-later
// The host's network side, inside the net layer: what its thread keeps and
// shares with the game, and what every connection holds on to.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/game_host.hpp"
#include "net/key_mailbox.hpp"
#include "net/own_names.hpp"
#include "net/site_files.hpp"

namespace td::net {

class PlayerSession;

// One key of the game's history as it was stamped.
struct Entry {
  std::string token;
  int player;  // who typed it; 0 for the host
};

// What the network's thread and the game share, guarded by the mailbox's
// lock; the players' keys wait in its queue.
struct HostShared {
  std::vector<Entry> history;
  HostCounts counts;
  int players_here = 0;  // connected
  int players_away = 0;  // their connection lost, their seats kept
  int players_done = 0;  // of the seats kept, those that are done
  int typist = 0;
  std::uint64_t typist_number = 0;
  bool finished = false;  // no more keys are read
};

// A player's place in the game, from its first hello until it leaves or,
// its connection lost, the seat time runs out. On the network's thread.
struct Seat {
  explicit Seat(boost::asio::io_context& io) : held(io) {}
  int player = 0;
  std::string token;
  std::uint64_t next_number = 1;  // of the player's next numbered key
  std::size_t keys_queued = 0;    // of its keys, ever put in the queue for the game
  bool done = false;
  bool taken = false;                    // by a player in this run of the host
  bool connected = false;                // counted in players_here
  bool away = false;                     // counted in players_away: lost in this run
  bool released = false;                 // left, or given up: no coming back
  std::weak_ptr<PlayerSession> session;  // while connected
  boost::asio::steady_timer held;        // the seat time, while away
};

// A connection that the host closes when it goes.
class HostConnection {
 public:
  // Closes the connection now; its handlers then end without starting more.
  virtual void shut() = 0;

 protected:
  ~HostConnection() = default;
};

// The sessions are touched only on the network's thread; everything the
// game's thread sees goes through the mailbox. The loop's context comes
// after what the sessions touch as they go, so that it outlives none of it.
struct GameHost::Network {
  KeyMailbox<PlayerKey, HostShared> mail;
  std::mutex notice_mutex;
  std::function<void(const NetNotice&)> notice;

  SiteFiles site;
  std::string code;
  std::string address;
  OwnNames names{{}, 0};  // what a request's Host and Origin may name
  int players_wanted = 1;
  HostTimings timings;
  std::size_t replayed = 0;     // keys the continued game's replay records
  std::vector<TypedKey> typed;  // who typed the replayed keys, by index

  // The seats as they are made; the book that keeps them, under its lock.
  std::mutex seat_book_mutex;
  std::vector<KeptSeat> seats_made;
  std::function<void(const KeptSeat&)> seat_book;

  // On the network's thread only.
  int connections = 0;
  int next_player = 1;
  std::vector<std::weak_ptr<PlayerSession>> players;
  std::vector<std::weak_ptr<HostConnection>> open;
  bool shutting_down = false;

  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor{io};
  std::vector<std::unique_ptr<Seat>> seats;  // their timers go before the loop
  std::thread thread;
  std::future<void> loop_done;  // ready once the loop has returned

  void accept();
  void flush_all();
  // Every connection, from when it is taken until it closes.
  void keep_open(std::weak_ptr<HostConnection> connection);
  // Closes the acceptor and every connection; the thread's loop then runs
  // out of work and returns.
  void shut_down();
  void note(const NetNotice& notice);
  Seat* seat_of(int player);
  Seat& new_seat(int player, std::string token);
  // The seat's connection is lost: it is kept for the seat time.
  void hold(Seat& seat);
  // The seat's player left, or its time ran out.
  void release(Seat& seat, NetNotice::Kind why);
  template <typename Change>
  void count(Change change) {
    mail.change([&change](auto&, HostShared& shared) { change(shared.counts); });
  }
};

// A connection's share of the connections the host takes at once, given
// back when it closes.
class ConnectionSlot {
 public:
  explicit ConnectionSlot(GameHost::Network& network) : network_(&network) {
    ++network_->connections;
  }
  ~ConnectionSlot() {
    if (network_) --network_->connections;
  }
  ConnectionSlot(ConnectionSlot&& other) noexcept : network_(other.network_) {
    other.network_ = nullptr;
  }
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(ConnectionSlot&&) = delete;

 private:
  GameHost::Network* network_;
};

// "127.0.0.1:40000", "[::1]:40000".
std::string peer_of(const boost::asio::ip::tcp::socket& socket);

}  // namespace td::net
