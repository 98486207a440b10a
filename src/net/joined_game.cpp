// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/joined_game.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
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
  int answers = 0;  // of this player's keys: played or dropped
  JoinedGame::Ending ending = JoinedGame::Ending::none;
  std::string reason;
};

}  // namespace

struct JoinedGame::Network {
  explicit Network(const JoinSettings& settings)
      : tls(settings.secure ? player_tls(settings.trusted) : nullptr),
        ws(tls ? GameStream(beast::tcp_stream(io), *tls) : GameStream(beast::tcp_stream(io))) {}

  JoinTimings timings;
  asio::io_context io;
  tcp::resolver resolver{io};
  std::unique_ptr<asio::ssl::context> tls;  // none: in clear
  websocket::stream<GameStream> ws;
  beast::flat_buffer buffer;
  std::deque<std::string> outbox;
  bool writing = false;
  bool closing = false;
  std::string host_field;
  std::string code;
  std::thread thread;

  // Until the host has answered the hello (welcomed or refused, or the
  // join failed), and until the game so far has come.
  std::promise<void> answered;
  bool answer_told = false;
  std::promise<void> joined;
  bool joining = true;
  std::size_t history_wanted = 0;
  bool welcomed = false;
  KeyScript history;

  KeyMailbox<KeyEvent, JoinedShared> mail;
  std::mutex notice_mutex;
  std::function<void(const NetNotice&)> notice;

  void answer_came() {
    if (answer_told) return;
    answer_told = true;
    answered.set_value();
  }

  void fail(NetFailure::Kind kind, const std::string& detail) {
    if (joining) {
      answer_came();
      joining = false;
      joined.set_exception(std::make_exception_ptr(NetError({kind, host_field, detail})));
      return;
    }
    end(Ending::lost, detail);
  }

  void end(Ending how, const std::string& why) {
    mail.change([how, &why](auto&, JoinedShared& shared) {
      if (shared.ending != Ending::none) return;
      shared.ending = how;
      shared.reason = why;
    });
    mail.wake();
  }

  void read() {
    ws.async_read(buffer, [this](beast::error_code error, std::size_t) {
      if (error) {
        if (error == websocket::error::closed) {
          return fail(NetFailure::Kind::closed, std::string(ws.reason().reason));
        }
        return fail(NetFailure::Kind::broken, error.message());
      }
      const std::string text = beast::buffers_to_string(buffer.data());
      buffer.consume(buffer.size());
      try {
        take(parse_host_message(text));
      } catch (const std::exception& bad) {
        return fail(NetFailure::Kind::broken, bad.what());
      }
      read();
    });
  }

  void take(const HostMessage& message) {
    using Kind = HostMessage::Kind;
    if (joining && !welcomed && message.kind != Kind::welcome && message.kind != Kind::refused) {
      throw std::runtime_error("the host said something before its welcome");
    }
    switch (message.kind) {
      case Kind::refused:
        closing = true;
        return fail(NetFailure::Kind::refused, message.reason);
      case Kind::welcome:
        if (welcomed) throw std::runtime_error("the host welcomed this player twice");
        welcomed = true;
        answer_came();
        history_wanted = message.history;
        return joined_if_complete();
      case Kind::keys:
        return take_keys(message);
      case Kind::dropped: {
        mail.change([](auto&, JoinedShared& shared) { ++shared.answers; });
        std::function<void(const NetNotice&)> show;
        {
          std::lock_guard lock(notice_mutex);
          show = notice;
        }
        NetNotice dropped;
        dropped.kind = NetNotice::Kind::key_dropped;
        dropped.reason = message.reason;
        if (show) show(dropped);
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

  void take_keys(const HostMessage& message) {
    std::size_t i = 0;
    for (; joining && i < message.events.size(); ++i) {
      if (history_count >= history_wanted) break;
      const KeyScript key = key_of(message.events[i]);
      history.append(key);
      ++history_count;
    }
    if (joining) joined_if_complete();
    if (i >= message.events.size()) return;
    mail.change([&](std::deque<KeyEvent>& events, JoinedShared& shared) {
      for (; i < message.events.size(); ++i) {
        const KeyScript key = key_of(message.events[i]);
        for (const KeyEvent event : key) events.push_back(event);
        if (message.own[i]) ++shared.answers;
      }
    });
    mail.wake();
  }

  void joined_if_complete() {
    if (!joining || history_count < history_wanted) return;
    joining = false;
    joined.set_value();
  }

  void send(std::string message) {
    if (closing) return;
    outbox.push_back(std::move(message));
    write_next();
  }

  void write_next() {
    if (writing || outbox.empty()) return;
    writing = true;
    ws.async_write(asio::buffer(outbox.front()), [this](beast::error_code error, std::size_t) {
      writing = false;
      outbox.pop_front();
      if (error) return fail(NetFailure::Kind::broken, error.message());
      write_next();
    });
  }

  // Says goodbye, then stops the thread.
  void close_and_stop() {
    closing = true;
    if (!ws.is_open()) return io.stop();
    beast::get_lowest_layer(ws).expires_after(timings.goodbye);
    ws.async_close(websocket::close_code::going_away, [this](beast::error_code) { io.stop(); });
  }

  // Under TLS, the host's certificate is checked first: for the name the
  // player gave, by the trusted certificates.
  void secure_handshake(const tcp::endpoint& reached) {
    GameStream& stream = ws.next_layer();
    if (GameStream::Tls* tls_stream = stream.tls()) expect_host(*tls_stream, named.host);
    stream.async_handshake(
        asio::ssl::stream_base::client, [this, reached](beast::error_code error) {
          if (error) {
            GameStream::Tls* tls_stream = ws.next_layer().tls();
            if (const auto why = tls_stream ? untrusted_because(*tls_stream) : std::nullopt) {
              return fail(NetFailure::Kind::not_trusted, *why);
            }
            return fail(NetFailure::Kind::not_a_game, error.message());
          }
          game_handshake(reached);
        });
  }

  // The host answers to its own addresses, not to whatever names point at
  // it: the request names the address reached, or, under TLS, the name the
  // certificate is for (a host behind a proxy knows it as its public name).
  void game_handshake(const tcp::endpoint& reached) {
    const std::string host_header =
        ws.next_layer().secure() ? JoinAddress{named, true}.text().substr(6)
                                 : NetAddress{reached.address().to_string(), reached.port()}.text();
    ws.async_handshake(host_header, std::string(play_path), [this](beast::error_code shake_error) {
      if (shake_error) return fail(NetFailure::Kind::not_a_game, shake_error.message());
      beast::get_lowest_layer(ws).expires_never();
      websocket::stream_base::timeout timeout{};
      timeout.handshake_timeout = timings.handshake;
      timeout.idle_timeout = timings.idle;
      timeout.keep_alive_pings = true;
      ws.set_option(timeout);
      ws.read_message_max(host_message_limit);
      ws.text(true);
      send(hello_message(code));
      read();
    });
  }

  std::size_t history_count = 0;
  NetAddress named;  // the host as the player named it
};

JoinedGame::JoinedGame(const JoinSettings& settings)
    : address_(JoinAddress{settings.host, settings.secure}.text()),
      network_(std::make_unique<Network>(settings)) {
  Network& net = *network_;
  net.named = settings.host;
  const auto deadline = std::chrono::steady_clock::now() + settings.timings.join;
  net.timings = settings.timings;
  net.code = settings.code;
  net.host_field = address_;
  std::future<void> answered = net.answered.get_future();
  std::future<void> joined = net.joined.get_future();
  net.resolver.async_resolve(
      settings.host.host, std::to_string(settings.host.port),
      [&net](beast::error_code error, const tcp::resolver::results_type& found) {
        if (error) return net.fail(NetFailure::Kind::cannot_find, error.message());
        beast::get_lowest_layer(net.ws).expires_after(net.timings.join);
        beast::get_lowest_layer(net.ws).async_connect(
            found, [&net](beast::error_code connect_error, const tcp::endpoint& reached) {
              if (connect_error) {
                return net.fail(NetFailure::Kind::cannot_reach, connect_error.message());
              }
              send_at_once(beast::get_lowest_layer(net.ws).socket());
              net.secure_handshake(reached);
            });
      });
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
    : PlatformLayer(keyboard), game_(game) {
  if (!game.title().empty()) keyboard.set_title(game.title());
  game_.network_->mail.set_waker([&keyboard] { keyboard.wake(); });
}

JoinedKeys::~JoinedKeys() { game_.network_->mail.set_waker(nullptr); }

KeyTest JoinedKeys::test_for_key() {
  JoinedGame::Network& net = *game_.network_;
  for (;;) {
    if (leaving_) return {0, true};
    std::optional<std::uint64_t> stamp;
    const JoinedGame::Ending ending =
        net.mail.change([&](std::deque<KeyEvent>& events, JoinedShared& shared) {
          in_flight_ -= shared.answers;
          shared.answers = 0;
          if (!events.empty()) {
            // The polls are the host's stamp; a second test of the same key
            // finds none left.
            stamp = events.front().polls;
            events.front().polls = 0;
          }
          return shared.ending;
        });
    if (stamp) return {*stamp, true};
    if (ending == JoinedGame::Ending::keys_ran_out) throw ScriptEnded{};
    if (ending != JoinedGame::Ending::none) {
      // The host is gone: the game leaves here, through its own Ctrl-X.
      leaving_ = left_here_ = true;
      continue;
    }
    while (!typed_.empty()) {
      const KeyBytes key = typed_.front();
      if (is_leaving_key(key)) {
        // The keys typed before it are played first.
        if (in_flight_ <= 0) leaving_ = left_here_ = true;
        break;
      }
      if (in_flight_ >= static_cast<int>(key_window)) break;
      typed_.pop_front();
      const auto name = key_message_name(key);
      if (!name) continue;  // a key with no name cannot travel
      asio::post(net.io,
                 [&net, message = key_message(*name, ++keys_numbered_)] { net.send(message); });
      ++in_flight_;
    }
    if (leaving_) continue;
    if (!keyboard_) {
      if (typed_.empty() && in_flight_ <= 0 && !done_sent_) {
        done_sent_ = true;
        asio::post(net.io, [&net] { net.send("done"); });
      }
      net.mail.wait([](const JoinedShared& shared) {
        return shared.answers > 0 || shared.ending != JoinedGame::Ending::none;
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
