#include "net/joined_game.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "core/keys.hpp"

namespace td::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// Reaching the host and its answer to the hello take at most this long.
constexpr auto join_time = 15s;
// A host that answers no ping for this long is taken for gone.
constexpr auto idle_time = 60s;

// One stamped key as the game reads it: one byte, or an extended key's two.
KeyScript key_of(const std::string& token) {
  KeyScript key = parse_key_script(token, "the host's key");
  const bool one = key.size() == 1 && key[0].byte != key::extended_prefix &&
                   key[0].byte != key::alternate_prefix;
  const bool extended = key.size() == 2 && (key[0].byte == key::extended_prefix ||
                                            key[0].byte == key::alternate_prefix);
  if (!one && !extended)
    throw KeyScriptError("the host sent \"" + shown_text(token) + "\" as a key");
  return key;
}

}  // namespace

struct JoinedGame::Network {
  asio::io_context io;
  tcp::resolver resolver{io};
  websocket::stream<beast::tcp_stream> ws{io};
  beast::flat_buffer buffer;
  std::deque<std::string> outbox;
  bool writing = false;
  bool closing = false;
  std::string host_field;
  std::string code;
  std::thread thread;

  // Until the game so far has come.
  std::promise<void> joined;
  bool joining = true;
  std::size_t history_wanted = 0;
  bool welcomed = false;
  KeyScript history;

  mutable std::mutex mutex;
  std::condition_variable changed;
  std::deque<KeyEvent> events;
  int answers = 0;  // of this player's keys: played or dropped
  Ending ending = Ending::none;
  std::string reason;
  std::function<void()> waker;
  std::function<void(const std::string&)> notice;

  void fail(const std::string& why) {
    if (joining) {
      joining = false;
      joined.set_exception(std::make_exception_ptr(NetError(why)));
      return;
    }
    end(Ending::lost, why);
  }

  void end(Ending how, const std::string& why) {
    {
      std::lock_guard lock(mutex);
      if (ending == Ending::none) {
        ending = how;
        reason = why;
      }
      changed.notify_all();
    }
    wake();
  }

  // Under the lock, so that the frontend cannot go while it is woken.
  void wake() {
    std::lock_guard lock(mutex);
    if (waker) waker();
  }

  void read() {
    ws.async_read(buffer, [this](beast::error_code error, std::size_t) {
      if (error) {
        if (error == websocket::error::closed) {
          const std::string said = std::string(ws.reason().reason);
          return fail(said.empty() ? "the host closed the connection" : said);
        }
        return fail(error.message());
      }
      const std::string text = beast::buffers_to_string(buffer.data());
      buffer.consume(buffer.size());
      try {
        take(parse_host_message(text));
      } catch (const std::exception& bad) {
        return fail(bad.what());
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
        return fail("the host refused to let this player join: " + shown_text(message.reason));
      case Kind::welcome:
        if (welcomed) throw std::runtime_error("the host welcomed this player twice");
        welcomed = true;
        history_wanted = message.history;
        return joined_if_complete();
      case Kind::keys:
        return take_keys(message);
      case Kind::dropped: {
        std::function<void(const std::string&)> show;
        {
          std::lock_guard lock(mutex);
          ++answers;
          show = notice;
          changed.notify_all();
        }
        if (show)
          show("the host did not play a key of this player's: " + shown_text(message.reason));
        return wake();
      }
      case Kind::end:
        closing = true;
        return end(Ending::keys_ran_out, "");
      case Kind::bye:
        closing = true;
        return end(Ending::host_left, shown_text(message.reason));
    }
  }

  void take_keys(const HostMessage& message) {
    std::size_t i = 0;
    for (; joining && i < message.events.size(); ++i) {
      if (history_count >= history_wanted) break;
      const KeyScript key = key_of(message.events[i]);
      history.insert(history.end(), key.begin(), key.end());
      ++history_count;
    }
    if (joining) joined_if_complete();
    if (i >= message.events.size()) return;
    {
      std::lock_guard lock(mutex);
      for (; i < message.events.size(); ++i) {
        const KeyScript key = key_of(message.events[i]);
        events.insert(events.end(), key.begin(), key.end());
        if (message.own[i]) ++answers;
      }
      changed.notify_all();
    }
    wake();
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
      if (error) return fail(error.message());
      write_next();
    });
  }

  // Says goodbye, then stops the thread.
  void close_and_stop() {
    closing = true;
    if (!ws.is_open()) return io.stop();
    beast::get_lowest_layer(ws).expires_after(2s);
    ws.async_close(websocket::close_code::going_away, [this](beast::error_code) { io.stop(); });
  }

  std::size_t history_count = 0;
};

JoinedGame::JoinedGame(const JoinSettings& settings)
    : address_(settings.host.text()), network_(std::make_unique<Network>()) {
  Network& net = *network_;
  net.code = settings.code;
  net.host_field = address_;
  std::future<void> joined = net.joined.get_future();
  net.resolver.async_resolve(
      settings.host.host, std::to_string(settings.host.port),
      [&net](beast::error_code error, const tcp::resolver::results_type& found) {
        if (error) return net.fail("cannot find " + net.host_field + " (" + error.message() + ")");
        beast::get_lowest_layer(net.ws).expires_after(join_time);
        beast::get_lowest_layer(net.ws).async_connect(
            found, [&net](beast::error_code connect_error, const tcp::endpoint&) {
              if (connect_error) {
                return net.fail("cannot reach " + net.host_field + " (" + connect_error.message() +
                                "); is a game hosted there?");
              }
              net.ws.async_handshake(
                  net.host_field, std::string(play_path), [&net](beast::error_code shake_error) {
                    if (shake_error) {
                      return net.fail(net.host_field + " does not host a game here (" +
                                      shake_error.message() + ")");
                    }
                    beast::get_lowest_layer(net.ws).expires_never();
                    websocket::stream_base::timeout timeout{};
                    timeout.handshake_timeout = 5s;
                    timeout.idle_timeout = idle_time;
                    timeout.keep_alive_pings = true;
                    net.ws.set_option(timeout);
                    net.ws.read_message_max(host_message_limit);
                    net.ws.text(true);
                    net.send(hello_message(net.code));
                    net.read();
                  });
            });
      });
  net.thread = std::thread([&net] { net.io.run(); });
  try {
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

void JoinedGame::on_notice(std::function<void(const std::string&)> notice) {
  std::lock_guard lock(network_->mutex);
  network_->notice = std::move(notice);
}

JoinedGame::Ending JoinedGame::ending() const {
  std::lock_guard lock(network_->mutex);
  return network_->ending;
}

std::string JoinedGame::ending_reason() const {
  std::lock_guard lock(network_->mutex);
  return network_->reason;
}

JoinedKeys::JoinedKeys(Platform& keyboard, JoinedGame& game)
    : PlatformLayer(keyboard), game_(game) {
  keyboard.set_title("Tickertape Duel: playing the game hosted at " + game.address());
  std::lock_guard lock(game_.network_->mutex);
  game_.network_->waker = [&keyboard] { keyboard.wake(); };
}

JoinedKeys::~JoinedKeys() {
  std::lock_guard lock(game_.network_->mutex);
  game_.network_->waker = nullptr;
}

KeyTest JoinedKeys::test_for_key() {
  JoinedGame::Network& net = *game_.network_;
  for (;;) {
    if (leaving_) return {0, true};
    JoinedGame::Ending ending = JoinedGame::Ending::none;
    {
      std::unique_lock lock(net.mutex);
      in_flight_ -= net.answers;
      net.answers = 0;
      if (!net.events.empty()) {
        // The polls are the host's stamp; a second test of the same key
        // finds none left.
        const std::uint64_t polls = net.events.front().polls;
        net.events.front().polls = 0;
        return {polls, true};
      }
      ending = net.ending;
    }
    if (ending == JoinedGame::Ending::keys_ran_out) throw ScriptEnded{};
    if (ending != JoinedGame::Ending::none) {
      // The host is gone: the game leaves here, through its own Ctrl-X.
      leaving_ = left_here_ = true;
      continue;
    }
    while (in_flight_ <= 0 && !typed_.empty()) {
      const NamedKey key = typed_.front();
      typed_.pop_front();
      if (is_leaving_key(key)) {
        leaving_ = left_here_ = true;
        break;
      }
      const auto name = key_message_name(key);
      if (!name) continue;  // a key with no name cannot travel
      asio::post(net.io, [&net, message = key_message(*name)] { net.send(message); });
      in_flight_ = 1;
    }
    if (leaving_) continue;
    if (!keyboard_) {
      if (typed_.empty() && in_flight_ <= 0 && !done_sent_) {
        done_sent_ = true;
        asio::post(net.io, [&net] { net.send("done"); });
      }
      std::unique_lock lock(net.mutex);
      net.changed.wait(lock, [&net] {
        return !net.events.empty() || net.answers > 0 || net.ending != JoinedGame::Ending::none;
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
    const std::uint8_t first = inner_.read_key_byte();
    NamedKey key{first, std::nullopt};
    if (first == key::extended_prefix || first == key::alternate_prefix) {
      key.first = key::extended_prefix;
      key.second = inner_.read_key_byte();
    }
    typed_.push_back(key);
  }
}

std::uint8_t JoinedKeys::read_key_byte() {
  if (leaving_) return key::ctrl_x;
  JoinedGame::Network& net = *game_.network_;
  std::lock_guard lock(net.mutex);
  if (net.events.empty()) return 0;  // counts as no key
  const std::uint8_t byte = net.events.front().byte;
  net.events.pop_front();
  return byte;
}

}  // namespace td::net
