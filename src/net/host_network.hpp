// SPDX-License-Identifier: GPL-3.0-or-later
// The host's network side, inside the net layer: what its thread keeps and
// shares with the game, and what every connection holds on to.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/game_host.hpp"
#include "net/game_stream.hpp"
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
  int players_here = 0;
  int players_done = 0;
  int typist = 0;
  bool finished = false;  // no more keys are read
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
  // The certificate and key every connection is served with; none: in clear.
  std::unique_ptr<boost::asio::ssl::context> tls;

  // On the network's thread only.
  int connections = 0;
  int next_player = 1;
  std::vector<std::weak_ptr<PlayerSession>> players;
  std::vector<std::weak_ptr<HostConnection>> open;
  bool shutting_down = false;

  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor{io};
  std::thread thread;
  std::future<void> loop_done;  // ready once the loop has returned

  void accept();
  // A connection taken, as the host speaks: under TLS or in clear.
  GameStream stream_of(boost::asio::ip::tcp::socket socket);
  void flush_all();
  // Every connection, from when it is taken until it closes.
  void keep_open(std::weak_ptr<HostConnection> connection);
  // Closes the acceptor and every connection; the thread's loop then runs
  // out of work and returns.
  void shut_down();
  void note(const NetNotice& notice);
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
