// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/player_session.hpp"

#include <algorithm>

#include "net/join_code.hpp"

namespace td::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

constexpr int most_players = 16;
// The keys of one message of history.
constexpr std::size_t keys_per_message = 2000;

std::size_t waiting_keys_of(const std::deque<PlayerKey>& keys, int player) {
  return static_cast<std::size_t>(std::count_if(
      keys.begin(), keys.end(), [player](const PlayerKey& key) { return key.player == player; }));
}

}  // namespace

PlayerSession::PlayerSession(GameHost::Network& network, GameStream stream, ConnectionSlot slot)
    : network_(network), ws_(std::move(stream)), slot_(std::move(slot)), hello_timer_(network.io) {}

void PlayerSession::start(http::request<http::empty_body> request) {
  slot_.held_by(weak_from_this());
  peer_ = peer_of(beast::get_lowest_layer(ws_).socket());
  counted_address_ = counted_peer(beast::get_lowest_layer(ws_).socket()).value_or(peer_);
  beast::get_lowest_layer(ws_).expires_never();
  websocket::stream_base::timeout timeout{};
  timeout.handshake_timeout = network_.timings.hello;
  timeout.idle_timeout = network_.timings.idle;
  timeout.keep_alive_pings = true;
  ws_.set_option(timeout);
  ws_.read_message_max(player_message_limit);
  ws_.auto_fragment(false);
  ws_.text(true);
  hello_timer_.expires_after(network_.timings.hello);
  hello_timer_.async_wait([self = shared_from_this()](beast::error_code error) {
    if (error || self->player_ != 0 || self->closing_) return;
    self->network_.count([](HostCounts& c) { ++c.no_hello; });
    self->cut_connection();
  });
  ws_.async_accept(request, [self = shared_from_this()](beast::error_code error) {
    if (error) return self->gone();
    self->read();
  });
}

void PlayerSession::flush() {
  if (writing_ || dead_) return;
  std::string message;
  network_.mail.look([&](const std::deque<PlayerKey>&, const HostShared& shared) {
    const std::size_t known = shared.history.size();
    const std::size_t until =
        outbox_.empty() ? (player_ != 0 ? known : next_) : std::min(known, outbox_.front().after);
    if (next_ >= until) return;
    message = "keys";
    for (std::size_t i = next_; i < until && i < next_ + keys_per_message; ++i) {
      const Entry& entry = shared.history[i];
      message += '\n';
      if (entry.player == player_ && i >= live_from_) message += '*';
      message += entry.token;
    }
    next_ = std::min(until, next_ + keys_per_message);
  });
  if (message.empty() && !outbox_.empty()) {
    message = std::move(outbox_.front().text);
    outbox_.pop_front();
  }
  if (message.empty()) {
    if (closing_) close();
    return;
  }
  writing_ = true;
  const auto kept = std::make_shared<std::string>(std::move(message));
  ws_.async_write(asio::buffer(*kept),
                  [self = shared_from_this(), kept](beast::error_code error, std::size_t) {
                    self->writing_ = false;
                    if (error) return self->gone();
                    self->flush();
                  });
}

void PlayerSession::finish(const std::string& last_word) {
  if (dead_) return;
  if (player_ == 0) return cut_connection();
  const std::size_t known = network_.mail.look(
      [](const std::deque<PlayerKey>&, const HostShared& shared) { return shared.history.size(); });
  send(last_word, known);
  closing_ = true;
  flush();
}

void PlayerSession::shut() { cut_connection(); }

void PlayerSession::send(std::string text, std::size_t after) {
  outbox_.push_back({std::move(text), after});
  flush();
}

void PlayerSession::read() {
  ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code error, std::size_t) {
    if (error == websocket::error::message_too_big) {
      self->refuse_message(Fault::oversized);
      return self->gone();
    }
    if (error) return self->gone();
    self->take_message();
    if (!self->dead_) self->read();
  });
}

void PlayerSession::take_message() {
  const std::string text = beast::buffers_to_string(buffer_.data());
  buffer_.consume(buffer_.size());
  if (closing_) return;
  // A player is told of every key of its own that is not played.
  reading_a_key_ = text.rfind("key ", 0) == 0;
  const bool in_rate = within_rate();
  const CheckedMessage checked =
      ws_.got_text() ? check_player_message(text) : CheckedMessage{std::nullopt, Fault::binary};
  const std::optional<Fault> out_of_turn = take_number(checked);
  if (!in_rate) return refuse_message(Fault::too_fast);
  if (!checked.message) return refuse_message_or_hello(checked.fault);
  const PlayerMessage& message = *checked.message;
  if (player_ == 0) {
    if (message.kind != PlayerMessage::Kind::hello) return refuse_bad_hello();
    return hello(message.code);
  }
  switch (message.kind) {
    case PlayerMessage::Kind::hello:
      return refuse_message(Fault::malformed);
    case PlayerMessage::Kind::done:
      if (!done_) {
        done_ = true;
        network_.mail.change([](auto&, HostShared& shared) { ++shared.players_done; });
      }
      return;
    case PlayerMessage::Kind::key:
      if (out_of_turn) return refuse_message(*out_of_turn);
      return key(message.key);
  }
}

// A numbered key's number is taken whatever becomes of the key after (too
// fast, say), so that one key refused puts none after it out of turn.
std::optional<Fault> PlayerSession::take_number(const CheckedMessage& checked) {
  if (player_ == 0 || !checked.message || !checked.message->number) return std::nullopt;
  const std::uint64_t number = *checked.message->number;
  if (number < next_number_) return Fault::duplicate;
  if (number > next_number_) return Fault::out_of_window;
  ++next_number_;
  return std::nullopt;
}

// Before the hello, anything else ends the connection.
void PlayerSession::refuse_message_or_hello(Fault fault) {
  if (player_ == 0) return refuse_bad_hello();
  refuse_message(fault);
}

void PlayerSession::refuse_bad_hello() {
  network_.count([](HostCounts& c) { ++c.bad_hello; });
  refuse("say hello first");
}

// An address that has sent wrong codes waits between its tries: a hello
// that comes too soon is turned away unchecked, at once, holding no place.
// A wrong code is answered late, the same way whatever was wrong with it.
bool PlayerSession::turned_away_for_code(const std::string& code) {
  const auto now = Clock::now();
  if (const auto wait = network_.code_tries.wait_before_try(counted_address_, now)) {
    network_.count([](HostCounts& c) { ++c.code_too_soon; });
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(*wait).count();
    refuse("too many wrong codes from this address; try again in " + std::to_string(seconds) +
           " s");
    return true;
  }
  if (join_code_matches(network_.code, code)) {
    network_.code_tries.right(counted_address_);
    return false;
  }
  network_.code_tries.wrong(counted_address_, now);
  network_.count([](HostCounts& c) { ++c.wrong_code; });
  network_.mail.wake();  // the host shows how many it has seen
  closing_ = true;
  hello_timer_.expires_after(network_.timings.refusal);
  hello_timer_.async_wait([self = shared_from_this()](beast::error_code error) {
    if (error || self->dead_) return;
    self->closing_ = false;
    self->refuse("no game here takes that code");
  });
  return true;
}

void PlayerSession::hello(const std::string& code) {
  if (turned_away_for_code(code)) return;
  const int here = network_.mail.look(
      [](const std::deque<PlayerKey>&, const HostShared& shared) { return shared.players_here; });
  if (here >= most_players) {
    network_.count([](HostCounts& c) { ++c.full; });
    return refuse("the game is full");
  }
  hello_timer_.cancel();
  slot_.seat();
  player_ = network_.next_player++;
  const std::size_t known = network_.mail.change([this](auto&, HostShared& shared) {
    live_from_ = shared.history.size();
    ++shared.players_here;
    ++shared.counts.joined;
    return shared.history.size();
  });
  network_.players.push_back(weak_from_this());
  NetNotice joined;
  joined.kind = NetNotice::Kind::player_joined;
  joined.player = player_;
  joined.peer = peer_;
  network_.note(joined);
  send("welcome " + std::to_string(known), 0);
  network_.mail.wake();
}

void PlayerSession::key(const KeyBytes& key) {
  const bool queued = network_.mail.change([&](std::deque<PlayerKey>& keys, HostShared& shared) {
    if (shared.finished || waiting_keys_of(keys, player_) >= key_window) return false;
    keys.push_back({player_, key});
    return true;
  });
  if (!queued) return refuse_message(Fault::too_fast);
  ++keys_sent_;
  network_.mail.wake();
}

bool PlayerSession::within_rate() {
  const auto now = Clock::now();
  const double burst = network_.timings.message_burst;
  if (!rate_started_) {
    rate_started_ = true;
    tokens_ = burst;
  } else {
    const double seconds = std::chrono::duration<double>(now - last_message_).count();
    tokens_ = std::min(burst, tokens_ + seconds * network_.timings.messages_per_second);
  }
  last_message_ = now;
  if (tokens_ < 1) return false;
  tokens_ -= 1;
  return true;
}

void PlayerSession::refuse_message(Fault fault) {
  ++dropped_[static_cast<std::size_t>(fault)];
  network_.count([fault](HostCounts& c) { ++c.dropped[static_cast<std::size_t>(fault)]; });
  if (player_ != 0 && reading_a_key_) {
    send("dropped " + std::string(fault_name(fault)), next_);
  }
}

void PlayerSession::refuse(const std::string& reason) {
  hello_timer_.cancel();
  send("refused " + reason, 0);
  closing_ = true;
}

void PlayerSession::close() {
  if (dead_ || close_started_) return;
  close_started_ = true;
  hello_timer_.cancel();
  beast::get_lowest_layer(ws_).expires_after(network_.timings.finish);
  ws_.async_close(websocket::close_code::normal,
                  [self = shared_from_this()](beast::error_code) { self->gone(); });
}

void PlayerSession::cut_connection() {
  hello_timer_.cancel();
  beast::error_code ignored;
  beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
  beast::get_lowest_layer(ws_).socket().close(ignored);
  gone();
}

// The connection has ended, one way or another: once only.
void PlayerSession::gone() {
  if (dead_) return;
  dead_ = true;
  hello_timer_.cancel();
  beast::get_lowest_layer(ws_).close();
  if (player_ == 0) return;
  const bool was_done = done_;
  network_.mail.change([was_done](auto&, HostShared& shared) {
    --shared.players_here;
    if (was_done) --shared.players_done;
  });
  NetNotice left;
  left.kind = NetNotice::Kind::player_left;
  left.player = player_;
  left.keys_taken = keys_sent_;
  left.dropped = dropped_;
  network_.note(left);
  network_.mail.wake();
}

}  // namespace td::net
