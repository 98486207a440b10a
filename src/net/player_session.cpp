// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/player_session.hpp"

#include <algorithm>

#include "net/join_code.hpp"
#include "net/seat_token.hpp"

namespace td::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// A watcher's place among the players: none of the keys is its own.
constexpr int watcher = -1;
// The keys of one message of history.
constexpr std::size_t keys_per_message = 2000;

std::size_t waiting_keys_of(const std::deque<PlayerKey>& keys, int player) {
  return static_cast<std::size_t>(std::count_if(
      keys.begin(), keys.end(), [player](const PlayerKey& key) { return key.player == player; }));
}

}  // namespace

PlayerSession::PlayerSession(GameHost::Network& network, GameStream stream, ConnectionSlot slot,
                             bool watching)
    : network_(network),
      ws_(std::move(stream)),
      slot_(std::move(slot)),
      hello_timer_(network.io),
      watching_(watching) {}

void PlayerSession::start(http::request<http::empty_body> request) {
  slot_.held_by(weak_from_this());
  peer_ = peer_of(beast::get_lowest_layer(ws_).socket());
  counted_address_ =
      counted_client(network_.admission.limits(),
                     counted_peer(beast::get_lowest_layer(ws_).socket()).value_or(peer_),
                     request["X-Forwarded-For"]);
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
  if (parked_) {
    const std::size_t known =
        network_.mail.look([](const std::deque<PlayerKey>&, const HostShared& shared) {
          return shared.history.size();
        });
    if (known < parked_->have) return;
    const PlayerMessage claim = *parked_;
    parked_.reset();
    return back(claim);
  }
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
      return self->gone(true);
    }
    // A player's goodbye leaves the game; any other end keeps its seat.
    if (error) return self->gone(error == websocket::error::closed);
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
  if (watcher_counted_) {
    // A watcher types nothing, and its being done ends nothing.
    if (message.kind == PlayerMessage::Kind::key) refuse_message(Fault::not_allowed);
    return;
  }
  if (player_ == 0) {
    if (parked_) return;  // the claim is answered first
    if (message.kind == PlayerMessage::Kind::hello) return hello(message.code);
    if (message.kind == PlayerMessage::Kind::back) return back(message);
    return refuse_bad_hello();
  }
  switch (message.kind) {
    case PlayerMessage::Kind::hello:
    case PlayerMessage::Kind::back:
      return refuse_message(Fault::malformed);
    case PlayerMessage::Kind::done:
      if (!seat_->done) {
        seat_->done = true;
        network_.mail.change([](auto&, HostShared& shared) { ++shared.players_done; });
        network_.mail.wake();
      }
      return;
    case PlayerMessage::Kind::key:
      if (out_of_turn) return refuse_message(*out_of_turn);
      return key(message.key, message.number.value_or(0));
  }
}

// A numbered key's number is taken whatever becomes of the key after (too
// fast, say), so that one key refused puts none after it out of turn.
std::optional<Fault> PlayerSession::take_number(const CheckedMessage& checked) {
  if (player_ == 0 || watcher_counted_ || !checked.message || !checked.message->number)
    return std::nullopt;
  const std::uint64_t number = *checked.message->number;
  if (number < seat_->next_number) return Fault::duplicate;
  if (number > seat_->next_number) return Fault::out_of_window;
  ++seat_->next_number;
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
// or a claim on a seat that comes too soon is turned away unchecked, at
// once, holding no place. A wrong code is answered late.
bool PlayerSession::turned_away_for_code(const std::string& code) {
  if (const auto wait = network_.code_tries.wait_before_try(counted_address_, Clock::now())) {
    network_.count([](HostCounts& c) { ++c.code_too_soon; });
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(*wait).count();
    refuse("too many wrong codes from this address; try again in " + std::to_string(seconds) +
           " s");
    return true;
  }
  // A table server's front has no code, and seats nobody whatever is said.
  if (!network_.code.empty() && join_code_matches(network_.code, code)) {
    network_.code_tries.right(counted_address_);
    return false;
  }
  refuse_code();
  return true;
}

void PlayerSession::hello(const std::string& code) {
  if (turned_away_for_code(code)) return;
  if (watching_) return watch();
  const int here = network_.mail.look(
      [](const std::deque<PlayerKey>&, const HostShared& shared) { return shared.players_here; });
  if (here >= network_.most_players) {
    network_.count([](HostCounts& c) { ++c.full; });
    return refuse("the game is full: " + std::to_string(network_.most_players) +
                  " players at most");
  }
  std::string token;
  try {
    token = make_seat_token();
  } catch (const std::runtime_error&) {
    return refuse("the host has no random bytes for a seat");
  }
  take_seat(network_.new_seat(network_.next_player++, seat_token_digest(token)), 0, true, token);
}

// A wrong code, or a seat claimed with a token that is not its own: the
// same answer, as late, whatever was wrong.
void PlayerSession::refuse_code() {
  network_.code_tries.wrong(counted_address_, Clock::now());
  network_.count([](HostCounts& c) { ++c.wrong_code; });
  network_.mail.wake();  // the host shows how many it has seen
  closing_ = true;
  hello_timer_.expires_after(network_.timings.refusal);
  hello_timer_.async_wait([self = shared_from_this()](beast::error_code error) {
    if (error || self->dead_) return;
    self->closing_ = false;
    self->refuse("no game here takes that code");
  });
}

void PlayerSession::back(const PlayerMessage& claim) {
  if (turned_away_for_code(claim.code)) return;
  Seat* seat = network_.seat_of(claim.seat);
  if (seat == nullptr || !seat_token_matches(seat->token_digest, claim.token)) {
    return refuse_code();
  }
  if (seat->released) return refuse("this player's seat has been given up");
  // The player's keys must begin the host's: the same game, no further on.
  std::optional<std::uint64_t> digest;
  const std::size_t known =
      network_.mail.look([&](const std::deque<PlayerKey>&, const HostShared& shared) {
        if (claim.have > shared.history.size()) return shared.history.size();
        KeyDigest keys;
        for (std::size_t i = 0; i < claim.have; ++i) keys.add(shared.history[i].token);
        digest = keys.value();
        return shared.history.size();
      });
  if (!digest) {
    if (claim.have <= network_.replayed) {
      // A continued game's replay has not yet come so far.
      hello_timer_.cancel();
      parked_ = claim;
      network_.players.push_back(weak_from_this());
      return;
    }
    return refuse("this player has " + std::to_string(claim.have) +
                  " keys of the game and the host only " + std::to_string(known) +
                  ": it cannot play on here");
  }
  if (*digest != claim.digest) return refuse("this player's game is not the one this host plays");
  // The seat's old connection may not yet be noticed gone: it is let go.
  if (const auto old = seat->session.lock(); old && old.get() != this) old->shut();
  take_seat(*seat, claim.have, false, claim.token);
}

// The player plays from the seat with the first `have` keys of the game;
// its welcome gives the token it has or was just given, which the host
// keeps only as a digest.
void PlayerSession::take_seat(Seat& seat, std::size_t have, bool first, std::string_view token) {
  hello_timer_.cancel();
  slot_.seat();
  player_ = seat.player;
  seat_ = &seat;
  seat.session = weak_from_this();
  const bool away = seat.away;
  seat.away = false;
  seat.connected = true;
  seat.held.cancel();
  const bool counted = seat.taken;
  seat.taken = true;
  std::size_t known = 0;
  std::size_t pending = seat.keys_queued;
  network_.mail.change([&](auto&, HostShared& shared) {
    live_from_ = have;
    next_ = have;
    known = shared.history.size();
    if (away) --shared.players_away;
    ++shared.players_here;
    ++(counted ? shared.counts.rejoined : shared.counts.joined);
    // Of its keys taken, those not among the keys it has come back stamped.
    for (std::size_t i = 0; i < have; ++i) {
      if (shared.history[i].player == player_ && pending > 0) --pending;
    }
  });
  if (std::find_if(network_.players.begin(), network_.players.end(),
                   [this](const std::weak_ptr<PlayerSession>& weak) {
                     return weak.lock().get() == this;
                   }) == network_.players.end()) {
    network_.players.push_back(weak_from_this());
  }
  NetNotice notice;
  notice.kind = first ? NetNotice::Kind::player_joined : NetNotice::Kind::player_back;
  notice.player = player_;
  notice.peer = peer_;
  network_.note(notice);
  // The seat time goes with it, so that the player keeps trying for as
  // long as this host keeps the seat.
  send(welcome_message(first ? known : 0, player_, token, seat.next_number, pending,
                       network_.timings.seat),
       have);
  network_.mail.wake();
}

// A watcher is sent the game so far and every key after, and holds no seat.
void PlayerSession::watch() {
  const bool room = network_.mail.change([this](auto&, HostShared& shared) {
    if (shared.watchers >= network_.most_watchers) return false;
    ++shared.watchers;
    return true;
  });
  if (!room) {
    network_.count([](HostCounts& c) { ++c.full; });
    return refuse("the table has its " + std::to_string(network_.most_watchers) +
                  " watchers at most");
  }
  hello_timer_.cancel();
  slot_.seat();
  watcher_counted_ = true;
  const std::size_t known = network_.mail.look(
      [](const std::deque<PlayerKey>&, const HostShared& shared) { return shared.history.size(); });
  network_.players.push_back(weak_from_this());
  player_ = watcher;
  // The keys of the game so far follow the welcome.
  send("welcome " + std::to_string(known), 0);
  network_.mail.wake();
}

void PlayerSession::key(const KeyBytes& key, std::uint64_t number) {
  const bool queued = network_.mail.change([&](std::deque<PlayerKey>& keys, HostShared& shared) {
    if (shared.finished || waiting_keys_of(keys, player_) >= key_window) return false;
    keys.push_back({player_, key, number});
    return true;
  });
  if (!queued) return refuse_message(Fault::too_fast);
  ++seat_->keys_queued;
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
                  [self = shared_from_this()](beast::error_code) { self->gone(true); });
}

void PlayerSession::cut_connection() {
  hello_timer_.cancel();
  beast::error_code ignored;
  beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
  beast::get_lowest_layer(ws_).socket().close(ignored);
  gone();
}

// The connection has ended, one way or another: once only.
void PlayerSession::gone(bool left) {
  if (dead_) return;
  dead_ = true;
  hello_timer_.cancel();
  beast::get_lowest_layer(ws_).close();
  if (watcher_counted_) {
    network_.mail.change([](auto&, HostShared& shared) { --shared.watchers; });
    network_.mail.wake();
    return;
  }
  // A seat another connection has taken since is that one's.
  if (player_ == 0 || seat_->session.lock().get() != this) return;
  const bool over = network_.mail.look(
      [](const std::deque<PlayerKey>&, const HostShared& shared) { return shared.finished; });
  if (!left && !over && !network_.shutting_down) return network_.hold(*seat_);
  network_.release(*seat_, NetNotice::Kind::player_left);
  NetNotice notice;
  notice.kind = NetNotice::Kind::player_left;
  notice.player = player_;
  notice.keys_taken = keys_sent_;
  notice.dropped = dropped_;
  network_.note(notice);
}

}  // namespace td::net
