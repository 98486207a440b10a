// SPDX-License-Identifier: GPL-3.0-or-later
// A joined player on the host: the WebSocket, its hello, its keys and what
// it is sent.
#pragma once

#include <array>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "net/host_network.hpp"

namespace td::net {

class PlayerSession final : public std::enable_shared_from_this<PlayerSession>,
                            public HostConnection {
 public:
  // A watcher sees every key and types none.
  PlayerSession(GameHost::Network& network, GameStream stream, ConnectionSlot slot,
                bool watching = false);

  void start(boost::beast::http::request<boost::beast::http::empty_body> request);
  // Sends what is due: the messages in order, each after the keys it follows.
  void flush();
  // The game is over: what is left of the keys, then the last word.
  void finish(const std::string& last_word);
  void shut() override;

 private:
  using Clock = std::chrono::steady_clock;
  struct Outgoing {
    std::string text;
    std::size_t after;  // sent once the keys before this index are
  };

  void send(std::string text, std::size_t after);
  void read();
  void take_message();
  std::optional<Fault> take_number(const CheckedMessage& checked);
  void refuse_message_or_hello(Fault fault);
  void refuse_bad_hello();
  void hello(const std::string& code);
  bool turned_away_for_code(const std::string& code);
  void back(const PlayerMessage& claim);
  void refuse_code();
  void take_seat(Seat& seat, std::size_t have, bool first, std::string_view token);
  void watch();
  void key(const KeyBytes& key, std::uint64_t number);
  bool within_rate();
  void refuse_message(Fault fault);
  void refuse(const std::string& reason);
  void close();
  void cut_connection();
  // The connection has ended: the player left (its goodbye, or the host's
  // at the game's end), or else it was lost and the seat is kept.
  void gone(bool left = false);

  GameHost::Network& network_;
  boost::beast::websocket::stream<GameStream> ws_;
  ConnectionSlot slot_;
  boost::asio::steady_timer hello_timer_;
  boost::beast::flat_buffer buffer_;
  std::string peer_;
  std::string counted_address_;  // what its wrong codes are counted by
  int player_ = 0;               // from the hello on
  Seat* seat_ = nullptr;         // from the hello on
  bool watching_ = false;
  bool watcher_counted_ = false;
  std::optional<PlayerMessage> parked_;  // a claim on a seat that waits for the replay
  std::size_t next_ = 0;                 // the next key of the history to send
  std::size_t live_from_ = 0;            // keys from here on are played live
  std::deque<Outgoing> outbox_;
  bool writing_ = false;
  bool closing_ = false;
  bool close_started_ = false;
  bool dead_ = false;
  bool reading_a_key_ = false;  // the message being read is a key: a refusal is told
  bool rate_started_ = false;
  double tokens_ = 0;
  Clock::time_point last_message_{};
  int keys_sent_ = 0;
  std::array<int, fault_count> dropped_{};
};

}  // namespace td::net
