// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/joined_game.hpp"

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <future>
#include <thread>

#include "core/keys.hpp"
#include "net/game_socket.hpp"
#include "net/game_stream.hpp"
#include "net/key_mailbox.hpp"
#include "net/tls_context.hpp"
#include "platform/program_thread.hpp"

namespace td::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// One stamped key as the game reads it: one byte, or an extended key's two.
KeyScript key_of(const std::string& token) {
  KeyScript key = parse_key_script(token, "the host's key");
  const bool one = key.size() == 1 && !key::starts_extended_key(key.front().byte);
  const bool extended = key.size() == 2 && key::starts_extended_key(key.front().byte);
  if (!one && !extended)
    throw KeyScriptError("the host sent \"" + shown_text(token) + "\" as a key");
  return key;
}

// What the network's thread and the game share besides the host's keys,
// guarded by the mailbox's lock.
struct JoinedShared {
  std::uint64_t numbered = 0;  // of this player's keys, numbered and sent
  int in_flight = 0;           // of those, not yet answered (played or dropped)
  int changes = 0;             // of anything here: the game looks again
  JoinState state;
  JoinedGame::Ending ending = JoinedGame::Ending::none;
  std::string reason;
};

using Stream = websocket::stream<GameStream>;

// The keys a player sends that the host may not have taken: the last
// key_window of them, since no more are ever waiting for its answer.
struct SentKey {
  std::uint64_t number;
  std::string message;
};

// Bad gateway and gateway timeout come from a proxy alone; service
// unavailable from a table server is its limit's words, in plain text.
bool from_proxy_without_server(const websocket::response_type& response) {
  const auto status = response.result();
  if (status == beast::http::status::bad_gateway || status == beast::http::status::gateway_timeout)
    return true;
  if (status != beast::http::status::service_unavailable) return false;
  const auto field = response[beast::http::field::content_type];
  return !std::string(field.data(), field.size()).starts_with("text/plain");
}

std::chrono::milliseconds retry_after(const JoinTimings& timings, int tries) {
  std::chrono::milliseconds wait = timings.first_retry;
  for (int i = 1; i < tries && wait < timings.most_retry; ++i) wait *= 2;
  return std::min(wait, timings.most_retry);
}

}  // namespace

struct JoinedGame::Network {
  explicit Network(const JoinSettings& settings)
      : tls(settings.secure ? player_tls(settings.trusted) : nullptr) {}

  JoinTimings timings;
  NetAddress host;
  asio::io_context io;
  tcp::resolver resolver{io};
  std::unique_ptr<asio::ssl::context> tls;  // none: in clear
  std::shared_ptr<Stream> ws;               // each handler holds its try's own
  int connection = 0;  // each try's own number: a handler of an older one does nothing
  asio::steady_timer retry_timer{io};
  asio::steady_timer attempt_timer{io};
  beast::flat_buffer buffer;
  std::deque<std::string> outbox;
  bool writing = false;
  bool closing = false;
  std::string host_field;
  std::string code;
  std::string path;
  // A watcher that comes back is sent the whole game again: the keys it
  // has are passed over.
  std::size_t passing_over = 0;
  std::thread thread;

  // Until the host has answered the hello (welcomed or refused, or the
  // join failed), and until the game so far has come.
  std::promise<void> answered;
  bool answer_told = false;
  std::promise<void> joined;
  bool joining = true;
  std::size_t history_wanted = 0;
  bool welcomed = false;  // on this connection
  KeyScript history;
  std::size_t history_count = 0;

  // The seat, and the keys of the game this player has, to claim it again.
  SeatClaim claim;
  KeyDigest digest;
  std::deque<SentKey> sent;
  bool done_said = false;
  bool away = false;
  bool unavailable_told = false;  // since the connection was lost
  std::chrono::steady_clock::time_point lost_at{};
  int tries = 0;

  KeyMailbox<KeyEvent, JoinedShared> mail;
  std::mutex notice_mutex;
  std::function<void(const NetNotice&)> notice;

  void tell(const NetNotice& what) {
    std::function<void(const NetNotice&)> show;
    {
      std::lock_guard lock(notice_mutex);
      show = notice;
    }
    if (show) show(what);
  }

  void answer_came() {
    if (answer_told) return;
    answer_told = true;
    answered.set_value();
  }

  // The connection failed so. Joining, the player is told at once; once
  // joined, a connection that is lost is tried again.
  void fail(NetFailure::Kind kind, const std::string& detail) {
    if (joining) {
      answer_came();
      joining = false;
      joined.set_exception(std::make_exception_ptr(NetError({kind, host_field, detail})));
      return;
    }
    if (kind == NetFailure::Kind::refused) return end(Ending::refused, detail);
    if (closing) return;
    lost(kind, detail);
  }

  void lost(NetFailure::Kind kind, const std::string& detail) {
    drop_connection();
    if (!away) {
      away = true;
      unavailable_told = false;
      tries = 0;
      lost_at = std::chrono::steady_clock::now();
      NetNotice lost_it;
      lost_it.kind = NetNotice::Kind::host_lost;
      lost_it.reason = detail;
      lost_it.seat_time = timings.seat;
      tell(lost_it);
    }
    if (kind == NetFailure::Kind::unavailable && !unavailable_told) {
      unavailable_told = true;
      NetNotice unavailable;
      unavailable.kind = NetNotice::Kind::host_unavailable;
      unavailable.reason = detail;
      tell(unavailable);
    }
    const auto waited = std::chrono::steady_clock::now() - lost_at;
    if (waited >= timings.seat) return end(Ending::gave_up, detail);
    ++tries;
    const auto wait = std::min<std::chrono::milliseconds>(
        retry_after(timings, tries),
        std::chrono::ceil<std::chrono::milliseconds>(timings.seat - waited));
    const bool gone = kind == NetFailure::Kind::cannot_reach ||
                      kind == NetFailure::Kind::cannot_find || kind == NetFailure::Kind::closed ||
                      kind == NetFailure::Kind::unavailable;
    changed([&](JoinState& state) {
      state.away = true;
      state.host_gone = gone;
      state.tries = tries;
      state.next_try = wait;
      state.seat_time = timings.seat;
    });
    retry_timer.expires_after(wait);
    retry_timer.async_wait([this](beast::error_code error) {
      if (error || closing) return;
      connect();
    });
  }

  void drop_connection() {
    ++connection;
    attempt_timer.cancel();
    outbox.clear();
    writing = false;
    welcomed = false;
    buffer.consume(buffer.size());
    if (ws) {
      beast::error_code ignored;
      beast::get_lowest_layer(*ws).socket().close(ignored);
    }
  }

  template <typename Change>
  void changed(Change change) {
    mail.change([&change](auto&, JoinedShared& shared) {
      change(shared.state);
      ++shared.changes;
    });
    mail.wake();
  }

  void end(Ending how, const std::string& why) {
    closing = true;
    retry_timer.cancel();
    attempt_timer.cancel();
    mail.change([how, &why](auto&, JoinedShared& shared) {
      if (shared.ending != Ending::none) return;
      shared.ending = how;
      shared.reason = why;
      ++shared.changes;
    });
    mail.wake();
  }

  // One try at the host: reach it, open the game's WebSocket, say hello
  // (or claim the seat again), and read what it says.
  void connect() {
    const int try_number = ++connection;
    ws = tls ? std::make_shared<Stream>(GameStream(beast::tcp_stream(io), *tls))
             : std::make_shared<Stream>(GameStream(beast::tcp_stream(io)));
    if (!joining) {
      // A try that has no welcome by the join time is given up.
      attempt_timer.expires_after(timings.join);
      attempt_timer.async_wait([this, try_number](beast::error_code error) {
        if (error || try_number != connection || welcomed) return;
        lost(NetFailure::Kind::not_welcomed, "");
      });
    }
    resolver.async_resolve(
        host.host, std::to_string(host.port),
        [this, try_number](beast::error_code error, const tcp::resolver::results_type& found) {
          if (try_number != connection) return;
          if (error) return fail(NetFailure::Kind::cannot_find, error.message());
          reach(found, try_number);
        });
  }

  void reach(const tcp::resolver::results_type& found, int try_number) {
    beast::get_lowest_layer(*ws).expires_after(timings.join);
    beast::get_lowest_layer(*ws).async_connect(
        found, [this, try_number, stream = ws](beast::error_code connect_error,
                                               const tcp::endpoint& reached) {
          if (try_number != connection) return;
          if (connect_error) return fail(NetFailure::Kind::cannot_reach, connect_error.message());
          send_at_once(beast::get_lowest_layer(*ws).socket());
          secure_handshake(reached, try_number);
        });
  }

  // Under TLS, the host's certificate is checked first: for the name the
  // player gave, by the trusted certificates.
  void secure_handshake(const tcp::endpoint& reached, int try_number) {
    GameStream& stream = ws->next_layer();
    if (GameStream::Tls* tls_stream = stream.tls()) expect_host(*tls_stream, host.host);
    stream.async_handshake(asio::ssl::stream_base::client, [this, reached, try_number,
                                                            kept = ws](beast::error_code error) {
      if (try_number != connection) return;
      if (error) {
        GameStream::Tls* tls_stream = ws->next_layer().tls();
        if (const auto why = tls_stream ? untrusted_because(*tls_stream) : std::nullopt) {
          return fail(NetFailure::Kind::not_trusted, *why);
        }
        return fail(NetFailure::Kind::not_a_game, error.message());
      }
      game_handshake(reached, try_number);
    });
  }

  // The host answers to its own addresses, not to whatever names point at
  // it: the request names the address reached, or, under TLS, the name the
  // certificate is for (a host behind a proxy knows it as its public name).
  void game_handshake(const tcp::endpoint& reached, int try_number) {
    const std::string host_header =
        ws->next_layer().secure()
            ? JoinAddress{host, true}.text().substr(6)
            : NetAddress{reached.address().to_string(), reached.port()}.text();
    auto response = std::make_shared<websocket::response_type>();
    ws->async_handshake(*response, host_header, path,
                        [this, try_number, kept = ws, response](beast::error_code shake) {
                          if (try_number != connection) return;
                          if (shake) return refused_upgrade(*response, shake);
                          opened(try_number);
                        });
  }

  // A table server answers a request it will not upgrade with its reason,
  // in plain text. A proxy in front that has no server for the request
  // (the one behind it down, or starting again) answers with a page of
  // its own: that is no refusal, and the player tries again.
  void refused_upgrade(const websocket::response_type& response, const beast::error_code& shake) {
    const auto status = response.result_int();
    if (status == 409) return fail(NetFailure::Kind::table_taken, "");
    if (from_proxy_without_server(response)) {
      const auto reason = response.reason();
      return fail(NetFailure::Kind::unavailable,
                  std::to_string(status) + " " + std::string(reason.data(), reason.size()));
    }
    if (status >= 400 && status < 600 && !response.body().empty()) {
      // The server's words, a line at most: what follows is not shown.
      constexpr std::size_t most_words = 200;
      std::string words =
          response.body().substr(0, std::min(response.body().find('\n'), most_words));
      while (!words.empty() && (words.back() == '\n' || words.back() == '.')) words.pop_back();
      return fail(NetFailure::Kind::turned_away, words);
    }
    fail(NetFailure::Kind::not_a_game, shake.message());
  }

  void opened(int try_number) {
    beast::get_lowest_layer(*ws).expires_never();
    websocket::stream_base::timeout timeout{};
    timeout.handshake_timeout = timings.handshake;
    timeout.idle_timeout = timings.idle;
    timeout.keep_alive_pings = true;
    ws->set_option(timeout);
    ws->read_message_max(host_message_limit);
    ws->text(true);
    if (claim.seat == 0) {
      write(hello_message(code));
    } else {
      claim.have = history_count;
      claim.digest = digest.value();
      write(back_message(code, claim));
    }
    read(try_number);
  }

  void read(int try_number) {
    ws->async_read(buffer, [this, try_number, stream = ws](beast::error_code error, std::size_t) {
      if (try_number != connection) return;
      if (error) {
        if (error == websocket::error::closed) {
          return fail(NetFailure::Kind::closed, std::string(ws->reason().reason));
        }
        return fail(NetFailure::Kind::broken, error.message());
      }
      const std::string text = beast::buffers_to_string(buffer.data());
      buffer.consume(buffer.size());
      try {
        take(parse_host_message(text));
      } catch (const std::exception& bad) {
        // A host that says something wrong is not tried again.
        if (joining) return fail(NetFailure::Kind::broken, bad.what());
        drop_connection();
        return end(Ending::lost, bad.what());
      }
      if (try_number == connection) read(try_number);
    });
  }

  void take(const HostMessage& message) {
    using Kind = HostMessage::Kind;
    if (!welcomed && message.kind != Kind::welcome && message.kind != Kind::refused) {
      throw std::runtime_error("the host said something before its welcome");
    }
    switch (message.kind) {
      case Kind::refused:
        closing = true;
        return fail(NetFailure::Kind::refused, message.reason);
      case Kind::welcome:
        if (welcomed) throw std::runtime_error("the host welcomed this player twice");
        return welcome(message);
      case Kind::keys:
        return take_keys(message);
      case Kind::dropped: {
        mail.change([](auto&, JoinedShared& shared) {
          --shared.in_flight;
          ++shared.changes;
        });
        NetNotice dropped;
        dropped.kind = NetNotice::Kind::key_dropped;
        dropped.reason = message.reason;
        tell(dropped);
        return mail.wake();
      }
      case Kind::end:
        closing = true;
        return end(Ending::keys_ran_out, "");
      case Kind::bye:
        closing = true;
        return end(Ending::host_left, message.reason);
    }
  }

  void welcome(const HostMessage& message) {
    welcomed = true;
    attempt_timer.cancel();
    // The host keeps the seat for its own seat time: the player tries to
    // come back for as long, and no longer.
    if (message.seat_time) timings.seat = *message.seat_time;
    if (joining) {
      answer_came();
      // A table opened is come back to as any other.
      path = path.substr(0, path.find('?'));
      history_wanted = message.history;
      claim.seat = message.seat;
      claim.token = message.token;
      joined_if_complete();
      return;
    }
    if (claim.seat == 0 && message.seat == 0 && message.history >= history_count) {
      // A watcher, back: the keys it has come first, and are passed over.
      passing_over = history_count;
    } else if (message.seat != claim.seat || message.history != 0) {
      throw std::runtime_error("the host gave this player another seat");
    }
    // The keys the host has taken are not sent again; those it has not
    // are, in order, and with the keys it will still send back stamped
    // they are what is waiting for its answer.
    std::erase_if(sent, [&message](const SentKey& key) { return key.number < message.next; });
    mail.change([&](auto&, JoinedShared& shared) {
      const std::uint64_t resent =
          shared.numbered + 1 > message.next ? shared.numbered + 1 - message.next : 0;
      shared.in_flight = static_cast<int>(message.pending + resent);
      shared.state = JoinState{};
      ++shared.changes;
    });
    for (const SentKey& key : sent) write(key.message);
    if (done_said) write("done");
    away = false;
    NetNotice back;
    back.kind = NetNotice::Kind::host_back;
    tell(back);
    mail.wake();
  }

  void take_keys(const HostMessage& message) {
    std::size_t i = 0;
    for (; passing_over > 0 && i < message.events.size(); ++i) --passing_over;
    for (; joining && i < message.events.size(); ++i) {
      if (history_count >= history_wanted) break;
      const KeyScript key = key_of(message.events[i]);
      history.append(key);
      digest.add(message.events[i]);
      ++history_count;
    }
    if (joining) joined_if_complete();
    if (i >= message.events.size()) return;
    mail.change([&](std::deque<KeyEvent>& events, JoinedShared& shared) {
      for (; i < message.events.size(); ++i) {
        const KeyScript key = key_of(message.events[i]);
        for (const KeyEvent event : key) events.push_back(event);
        digest.add(message.events[i]);
        ++history_count;
        if (message.own[i]) --shared.in_flight;
      }
      ++shared.changes;
    });
    mail.wake();
  }

  void joined_if_complete() {
    if (!joining || history_count < history_wanted) return;
    joining = false;
    joined.set_value();
  }

  // A key of this player's: kept to be sent again should the connection
  // be lost before the host takes it.
  void send_key(std::uint64_t number, std::string message) {
    sent.push_back({number, message});
    while (sent.size() > key_window) sent.pop_front();
    if (welcomed) write(std::move(message));
  }

  void say_done() {
    done_said = true;
    if (welcomed) write("done");
  }

  void write(std::string message) {
    if (closing) return;
    outbox.push_back(std::move(message));
    write_next();
  }

  void write_next() {
    if (writing || outbox.empty() || !ws) return;
    writing = true;
    const int try_number = connection;
    const auto kept = std::make_shared<std::string>(outbox.front());
    outbox.pop_front();
    ws->async_write(asio::buffer(*kept),
                    [this, try_number, kept, stream = ws](beast::error_code error, std::size_t) {
                      if (try_number != connection) return;
                      writing = false;
                      if (error) return fail(NetFailure::Kind::broken, error.message());
                      write_next();
                    });
  }

  // Says goodbye, then stops the thread.
  void close_and_stop() {
    closing = true;
    retry_timer.cancel();
    attempt_timer.cancel();
    if (!ws || !ws->is_open()) return io.stop();
    beast::get_lowest_layer(*ws).expires_after(timings.goodbye);
    ws->async_close(websocket::close_code::going_away, [this](beast::error_code) { io.stop(); });
  }
};

JoinedGame::JoinedGame(const JoinSettings& settings)
    : address_(JoinAddress{settings.host, settings.secure}.text()),
      watching_(settings.watching),
      network_(std::make_unique<Network>(settings)) {
  Network& net = *network_;
  const auto deadline = std::chrono::steady_clock::now() + settings.timings.join;
  net.timings = settings.timings;
  net.host = settings.host;
  net.code = settings.code;
  net.path = settings.path;
  net.host_field = address_;
  std::future<void> answered = net.answered.get_future();
  std::future<void> joined = net.joined.get_future();
  net.connect();
  net.thread = start_program_thread([&net] { net.io.run(); });
  // A host that has welcomed the player sends the game so far, however
  // long it is; one that has not by the join time is given up.
  const bool welcome_in_time = answered.wait_until(deadline) == std::future_status::ready;
  try {
    if (!welcome_in_time) throw NetError({NetFailure::Kind::not_welcomed, address_, ""});
    joined.get();
  } catch (...) {
    asio::post(net.io, [&net] { net.io.stop(); });
    net.thread.join();
    throw;
  }
}

JoinedGame::~JoinedGame() {
  Network& net = *network_;
  asio::post(net.io, [&net] { net.close_and_stop(); });
  if (net.thread.joinable()) net.thread.join();
}

const KeyScript& JoinedGame::history() const { return network_->history; }

void JoinedGame::title_with(std::function<std::string(const JoinState&)> title) {
  title_ = std::move(title);
}

void JoinedGame::status_with(std::function<std::string(const JoinState&)> status) {
  status_ = std::move(status);
}

std::string JoinedGame::title(const JoinState& state) const {
  return title_ ? title_(state) : std::string();
}

std::string JoinedGame::status(const JoinState& state) const {
  return status_ ? status_(state) : std::string();
}

void JoinedGame::on_notice(std::function<void(const NetNotice&)> notice) {
  std::lock_guard lock(network_->notice_mutex);
  network_->notice = std::move(notice);
}

JoinedGame::Ending JoinedGame::ending() const {
  return network_->mail.look(
      [](const std::deque<KeyEvent>&, const JoinedShared& shared) { return shared.ending; });
}

std::string JoinedGame::ending_reason() const {
  return network_->mail.look(
      [](const std::deque<KeyEvent>&, const JoinedShared& shared) { return shared.reason; });
}

JoinedKeys::JoinedKeys(Platform& keyboard, JoinedGame& game)
    : PlatformLayer(keyboard), game_(game), watching_(game.watching()) {
  show(JoinState{});
  game_.network_->mail.set_waker([&keyboard] { keyboard.wake(); });
}

JoinedKeys::~JoinedKeys() { game_.network_->mail.set_waker(nullptr); }

void JoinedKeys::show(const JoinState& state) {
  const std::string title = game_.title(state);
  if (!title.empty()) inner_.set_title(title);
  inner_.set_status(game_.status(state));
}

KeyTest JoinedKeys::test_for_key() {
  JoinedGame::Network& net = *game_.network_;
  for (;;) {
    if (leaving_) return {0, true};
    std::optional<std::uint64_t> stamp;
    std::optional<JoinState> state;
    int in_flight = 0;
    const JoinedGame::Ending ending =
        net.mail.change([&](std::deque<KeyEvent>& events, JoinedShared& shared) {
          if (!events.empty()) {
            // The polls are the host's stamp; a second test of the same key
            // finds none left.
            stamp = events.front().polls;
            events.front().polls = 0;
          }
          if (shared.changes != shown_) {
            shown_ = shared.changes;
            state = shared.state;
          }
          in_flight = shared.in_flight;
          return shared.ending;
        });
    if (state) show(*state);
    if (stamp) return {*stamp, true};
    if (ending == JoinedGame::Ending::keys_ran_out) throw ScriptEnded{};
    if (ending != JoinedGame::Ending::none) {
      // The host is gone: the game leaves here, through its own Ctrl-X.
      leaving_ = left_here_ = true;
      continue;
    }
    const bool away = state ? state->away : away_;
    away_ = away;
    while (!typed_.empty()) {
      const KeyBytes key = typed_.front();
      if (is_leaving_key(key)) {
        // The keys typed before it are played first, unless the host is
        // out of reach.
        if (in_flight <= 0 || away) leaving_ = left_here_ = true;
        break;
      }
      if (watching_) {
        typed_.pop_front();
        continue;
      }
      if (in_flight >= static_cast<int>(key_window)) break;
      typed_.pop_front();
      const auto name = key_message_name(key);
      if (!name) continue;  // a key with no name cannot travel
      const std::uint64_t number = net.mail.change([](auto&, JoinedShared& shared) {
        ++shared.in_flight;
        return ++shared.numbered;
      });
      ++in_flight;
      asio::post(net.io, [&net, number, message = key_message(*name, number)] {
        net.send_key(number, message);
      });
    }
    if (leaving_) continue;
    if (!keyboard_) {
      if (typed_.empty() && in_flight <= 0 && !done_sent_) {
        done_sent_ = true;
        asio::post(net.io, [&net] { net.say_done(); });
      }
      const int seen = shown_;
      net.mail.wait([seen](const JoinedShared& shared) {
        return shared.changes != seen || shared.ending != JoinedGame::Ending::none;
      });
      continue;
    }
    KeyTest test;
    try {
      test = inner_.test_for_key();
    } catch (const ScriptEnded&) {
      keyboard_ = false;  // a headless player's script has run out
      continue;
    }
    if (!test.key_waiting) continue;  // woken by the host
    KeyBytes key = read_whole_key(inner_);
    if (key.second) key.first = key::extended_prefix;  // the prefix a key's name stands for
    typed_.push_back(key);
  }
}

std::uint8_t JoinedKeys::read_key_byte() {
  if (leaving_) return key::ctrl_x;
  const std::optional<KeyEvent> event = game_.network_->mail.take();
  return event ? event->byte : std::uint8_t{0};  // no event counts as no key
}

}  // namespace td::net
