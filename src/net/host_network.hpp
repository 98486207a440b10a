// SPDX-License-Identifier: GPL-3.0-or-later
// The host's network side, inside the net layer: what its thread keeps and
// shares with the game, and what every connection holds on to.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "net/admission.hpp"
#include "net/code_tries.hpp"
#include "net/game_host.hpp"
#include "net/game_stream.hpp"
#include "net/key_mailbox.hpp"
#include "net/own_names.hpp"
#include "net/site_files.hpp"

namespace td::net {

class PlayerSession;
class HostConnection;

// What a table server answers for the connections it takes: the pages of
// its own (/healthz, /metrics, a table's keys) and the table a game's
// WebSocket is for. On the network's thread.
class TableRouter {
 public:
  struct Page {
    int status = 200;
    std::string content_type;
    std::string body;
  };
  // A page of the server's for this path, asked from this address, if it
  // serves one.
  virtual std::optional<Page> page(std::string_view path, const std::string& address) = 0;
  // The WebSocket a request asks for: a table's, to play or to watch, or
  // a refusal as an HTTP answer.
  struct Seating {
    GameHost::Network* table = nullptr;
    bool watching = false;
    Page refusal;
  };
  virtual Seating seating(std::string_view target, const std::string& address) = 0;
  // The connection of a seating, from its address: counted while it lasts.
  virtual void took(const std::string& address, std::weak_ptr<HostConnection> connection) = 0;
  // A connection turned away before its request, and the limit it met.
  virtual void refused(const std::string& address, std::string_view limit) = 0;

 protected:
  ~TableRouter() = default;
};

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
  int watchers = 0;      // connected to watch, typing nothing
  int typist = 0;
  std::uint64_t typist_number = 0;
  bool finished = false;  // no more keys are read
};

// A player's place in the game, from its first hello until it leaves or,
// its connection lost, the seat time runs out. On the network's thread.
struct Seat {
  explicit Seat(boost::asio::io_context& io) : held(io) {}
  int player = 0;
  std::string token_digest;       // of the seat's secret token (seat_token.hpp)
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
  Network() : io(own_io) {}
  // A table of a server: its loop is the server's.
  explicit Network(boost::asio::io_context& shared) : io(shared) {}

  KeyMailbox<PlayerKey, HostShared> mail;
  std::mutex notice_mutex;
  std::function<void(const NetNotice&)> notice;

  SiteFiles site;
  std::string code;
  std::string address;
  OwnNames names{{}, 0};  // what a request's Host and Origin may name
  int players_wanted = 1;
  int most_players = 16;   // typists at once
  int most_watchers = 64;  // watchers at once
  HostTimings timings;
  // The certificate and key every connection is served with; none: in clear.
  std::unique_ptr<boost::asio::ssl::context> tls;
  std::size_t replayed = 0;     // keys the continued game's replay records
  std::vector<TypedKey> typed;  // who typed the replayed keys, by index

  // The seats as they are made; the book that keeps them, under its lock.
  std::mutex seat_book_mutex;
  std::vector<KeptSeat> seats_made;
  std::function<void(const KeptSeat&)> seat_book;

  // On the network's thread only.
  int seated = 0;  // connections that have said hello
  Admission admission{HostLimits{}};
  // The connections that have not said hello yet, by their tickets, so
  // that the oldest can be given up to make room.
  std::unordered_map<Admission::Ticket, std::weak_ptr<HostConnection>> waiting;
  CodeTries code_tries{{}};
  int next_player = 1;
  std::vector<std::weak_ptr<PlayerSession>> players;
  std::vector<std::weak_ptr<HostConnection>> open;
  bool shutting_down = false;
  TableRouter* router = nullptr;  // a table server's front: its pages and tables

  boost::asio::io_context own_io;  // a host's own; a table's is the server's
  boost::asio::io_context& io;
  boost::asio::ip::tcp::acceptor acceptor{io};
  std::vector<std::unique_ptr<Seat>> seats;  // their timers go before the loop
  std::thread thread;
  std::future<void> loop_done;  // ready once the loop has returned

  void accept();
  // A connection taken, as the host speaks: under TLS or in clear.
  GameStream stream_of(boost::asio::ip::tcp::socket socket);
  // A connection just taken: kept, or closed when there is no room for it.
  void admit(boost::asio::ip::tcp::socket socket);
  void give_up(Admission::Ticket ticket);
  void flush_all();
  // Every connection, from when it is taken until it closes.
  void keep_open(std::weak_ptr<HostConnection> connection);
  // Closes the acceptor and every connection; the thread's loop then runs
  // out of work and returns.
  void shut_down();
  void note(const NetNotice& notice);
  Seat* seat_of(int player);
  Seat& new_seat(int player, std::string token_digest);
  // The seat's connection is lost: it is kept for the seat time.
  void hold(Seat& seat);
  // The seat's player left, or its time ran out.
  void release(Seat& seat, NetNotice::Kind why);
  template <typename Change>
  void count(Change change) {
    mail.change([&change](auto&, HostShared& shared) { change(shared.counts); });
  }
};

// A connection's place among those the host takes at once: waiting to
// say hello (counted by its address) until it is seated, given back when it
// closes.
class ConnectionSlot {
 public:
  ConnectionSlot(GameHost::Network& network, Admission::Ticket ticket)
      : network_(&network), ticket_(ticket) {}
  ~ConnectionSlot() { release(); }
  ConnectionSlot(ConnectionSlot&& other) noexcept
      : network_(other.network_), ticket_(other.ticket_), seated_(other.seated_) {
    other.network_ = nullptr;
  }
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(ConnectionSlot&&) = delete;

  // The connection to shut should its place be wanted for another.
  void held_by(std::weak_ptr<HostConnection> connection) {
    if (network_ && !seated_) network_->waiting[ticket_] = std::move(connection);
  }
  void progressed(Admission::Progress progress) {
    if (network_ && !seated_) network_->admission.progressed(ticket_, progress);
  }
  // The connection has said hello: it waits no more, and counts as a
  // seated player's.
  void seat() {
    if (!network_ || seated_) return;
    stop_waiting();
    seated_ = true;
    ++network_->seated;
  }

 private:
  void stop_waiting() {
    network_->admission.done(ticket_);
    network_->waiting.erase(ticket_);
  }
  void release() {
    if (!network_) return;
    if (seated_) {
      --network_->seated;
    } else {
      stop_waiting();
    }
  }

  GameHost::Network* network_;
  Admission::Ticket ticket_;
  bool seated_ = false;
};

// Listens on the first of the addresses the name stands for that takes it;
// throws NetError when none does.
boost::asio::ip::tcp::endpoint listen_on(boost::asio::io_context& io,
                                         boost::asio::ip::tcp::acceptor& acceptor,
                                         const NetAddress& address);

// "127.0.0.1:40000", "[::1]:40000".
std::string peer_of(const boost::asio::ip::tcp::socket& socket);
// What the peer's connections and wrong codes are counted by
// (counted_address); nothing when the peer has gone already.
std::optional<std::string> counted_peer(const boost::asio::ip::tcp::socket& socket);

}  // namespace td::net
