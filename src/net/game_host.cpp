#include "net/game_host.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <thread>

#include "net/join_code.hpp"
#include "net/site_files.hpp"

namespace td::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A player says hello this soon after connecting, or is let go.
constexpr auto hello_time = 5s;
// A wrong code is answered this late, so that guessing codes is slow.
constexpr auto refusal_delay = 1s;
// An HTTP request comes whole this soon.
constexpr auto request_time = hello_time;
// A player who answers no ping for this long is let go.
constexpr auto idle_time = 30s;
constexpr std::size_t header_limit = 8192;
constexpr int requests_per_connection = 32;
// Connections at once: players and browsers loading the page.
constexpr int most_connections = 64;
constexpr int most_players = 16;
// Each player may send this many messages at once, and this many a second
// after that: far more than anyone types, far fewer than a flood.
constexpr double message_burst = 100;
constexpr double messages_per_second = 50;
// Keys of one player that wait for the game to read them.
constexpr std::size_t most_waiting_keys = 32;
// The keys of one message of history.
constexpr std::size_t keys_per_message = 2000;
constexpr auto finish_time = 3s;

struct Entry {
  std::string token;
  int player;  // who typed it; 0 for the host
};

}  // namespace

class PlayerSession;

// Everything the network's thread and the game share is guarded by mutex;
// the sessions themselves are touched only on the network's thread.
struct GameHost::Network {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  SiteFiles site;
  std::string code;
  std::string address;
  int players_wanted = 1;
  std::thread thread;

  mutable std::mutex mutex;
  std::condition_variable changed;
  std::vector<Entry> history;
  std::deque<PlayerKey> keys;
  std::function<void()> waker;
  std::function<void(const std::string&)> notice;
  HostCounts counts;
  int players_here = 0;
  int players_done = 0;
  int typist = 0;
  bool finished = false;  // no more keys are read

  // On the network's thread only.
  int connections = 0;
  int next_player = 1;
  std::vector<std::weak_ptr<PlayerSession>> players;

  void accept();
  void flush_all();
  void note(const std::string& line) {
    std::function<void(const std::string&)> show;
    {
      std::lock_guard lock(mutex);
      show = notice;
    }
    if (show) show(line);
  }
  template <typename Change>
  void count(Change change) {
    std::lock_guard lock(mutex);
    change(counts);
  }
};

namespace {

// A connection's share of most_connections, given back when it closes.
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

std::string peer_of(const tcp::socket& socket) {
  boost::system::error_code error;
  const tcp::endpoint peer = socket.remote_endpoint(error);
  if (error) return "an unknown address";
  const std::string host = peer.address().to_string();
  return (peer.address().is_v6() ? "[" + host + "]" : host) + ":" + std::to_string(peer.port());
}

}  // namespace

// A joined player: the WebSocket, its hello, its keys and what it is sent.
class PlayerSession : public std::enable_shared_from_this<PlayerSession> {
 public:
  PlayerSession(GameHost::Network& network, beast::tcp_stream stream, ConnectionSlot slot)
      : network_(network),
        ws_(std::move(stream)),
        slot_(std::move(slot)),
        hello_timer_(network.io) {}

  void start(const http::request<http::empty_body>& request) {
    peer_ = peer_of(beast::get_lowest_layer(ws_).socket());
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout timeout{};
    timeout.handshake_timeout = hello_time;
    timeout.idle_timeout = idle_time;
    timeout.keep_alive_pings = true;
    ws_.set_option(timeout);
    ws_.read_message_max(player_message_limit);
    ws_.auto_fragment(false);
    ws_.text(true);
    hello_timer_.expires_after(hello_time);
    hello_timer_.async_wait([self = shared_from_this()](beast::error_code error) {
      if (error || self->player_ != 0 || self->closing_) return;
      self->network_.count([](HostCounts& c) { ++c.no_hello; });
      self->drop_connection();
    });
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code error) {
      if (error) return self->gone();
      self->read();
    });
  }

  // Sends what is due: the messages in order, each after the keys it follows.
  void flush() {
    if (writing_ || dead_) return;
    std::string message;
    {
      std::lock_guard lock(network_.mutex);
      const std::size_t known = network_.history.size();
      const std::size_t until =
          outbox_.empty() ? (player_ != 0 ? known : next_) : std::min(known, outbox_.front().after);
      if (next_ < until) {
        message = "keys";
        for (std::size_t i = next_; i < until && i < next_ + keys_per_message; ++i) {
          const Entry& entry = network_.history[i];
          message += '\n';
          if (entry.player == player_ && i >= live_from_) message += '*';
          message += entry.token;
        }
        next_ = std::min(until, next_ + keys_per_message);
      }
    }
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

  // The game is over: what is left of the keys, then the last word.
  void finish(const std::string& last_word) {
    if (dead_) return;
    if (player_ == 0) return drop_connection();
    std::size_t known = 0;
    {
      std::lock_guard lock(network_.mutex);
      known = network_.history.size();
    }
    send(last_word, known);
    closing_ = true;
    flush();
  }

 private:
  struct Outgoing {
    std::string text;
    std::size_t after;  // sent once the keys before this index are
  };

  void send(std::string text, std::size_t after) {
    outbox_.push_back({std::move(text), after});
    flush();
  }

  void read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code error, std::size_t) {
      if (error == websocket::error::message_too_big) {
        self->drop(Fault::oversized);
        return self->gone();
      }
      if (error) return self->gone();
      self->take_message();
      if (!self->dead_) self->read();
    });
  }

  void take_message() {
    const std::string text = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    if (closing_) return;
    // A player is told of every key of its own that is not played.
    told_ = text.rfind("key ", 0) == 0;
    if (!within_rate()) return drop(Fault::too_fast);
    if (!ws_.got_text()) return first_or_drop(Fault::binary);
    const CheckedMessage checked = check_player_message(text);
    if (!checked.message) return first_or_drop(checked.fault);
    const PlayerMessage& message = *checked.message;
    if (player_ == 0) {
      if (message.kind != PlayerMessage::Kind::hello) return refuse_bad_hello();
      return hello(message.code);
    }
    switch (message.kind) {
      case PlayerMessage::Kind::hello:
        return drop(Fault::malformed);
      case PlayerMessage::Kind::done:
        if (!done_) {
          done_ = true;
          std::lock_guard lock(network_.mutex);
          ++network_.players_done;
          network_.changed.notify_all();
        }
        return;
      case PlayerMessage::Kind::key:
        return key(message.key);
    }
  }

  // Before the hello, anything else ends the connection.
  void first_or_drop(Fault fault) {
    if (player_ == 0) return refuse_bad_hello();
    drop(fault);
  }

  void refuse_bad_hello() {
    network_.count([](HostCounts& c) { ++c.bad_hello; });
    refuse("say hello first");
  }

  void hello(const std::string& code) {
    if (!join_code_matches(network_.code, code)) {
      network_.count([](HostCounts& c) { ++c.wrong_code; });
      closing_ = true;
      // The same answer, as late, whatever was wrong with the code.
      hello_timer_.expires_after(refusal_delay);
      hello_timer_.async_wait([self = shared_from_this()](beast::error_code error) {
        if (error) return;
        self->closing_ = false;
        self->refuse("no game here takes that code");
      });
      return;
    }
    int here = 0;
    {
      std::lock_guard lock(network_.mutex);
      here = network_.players_here;
    }
    if (here >= most_players) {
      network_.count([](HostCounts& c) { ++c.full; });
      return refuse("the game is full");
    }
    hello_timer_.cancel();
    player_ = network_.next_player++;
    std::size_t known = 0;
    {
      std::lock_guard lock(network_.mutex);
      known = network_.history.size();
      live_from_ = known;
      ++network_.players_here;
      ++network_.counts.joined;
      network_.changed.notify_all();
    }
    network_.players.push_back(weak_from_this());
    network_.note("player " + std::to_string(player_) + " joined from " + peer_);
    send("welcome " + std::to_string(known), 0);
    wake_game();
  }

  void key(const NamedKey& key) {
    bool queued = false;
    {
      std::lock_guard lock(network_.mutex);
      if (!network_.finished && waiting_keys() < most_waiting_keys) {
        network_.keys.push_back({player_, key});
        network_.changed.notify_all();
        queued = true;
      }
    }
    if (!queued) return drop(Fault::too_fast);
    ++keys_sent_;
    wake_game();
  }

  std::size_t waiting_keys() const {
    std::size_t waiting = 0;
    for (const PlayerKey& queued : network_.keys) waiting += queued.player == player_ ? 1 : 0;
    return waiting;
  }

  // Under the lock, so that the frontend cannot go while it is woken.
  void wake_game() {
    std::lock_guard lock(network_.mutex);
    if (network_.waker) network_.waker();
  }

  bool within_rate() {
    const auto now = Clock::now();
    if (!rate_started_) {
      rate_started_ = true;
      tokens_ = message_burst;
    } else {
      const double seconds = std::chrono::duration<double>(now - last_message_).count();
      tokens_ = std::min(message_burst, tokens_ + seconds * messages_per_second);
    }
    last_message_ = now;
    if (tokens_ < 1) return false;
    tokens_ -= 1;
    return true;
  }

  void drop(Fault fault) {
    ++dropped_[static_cast<std::size_t>(fault)];
    network_.count([fault](HostCounts& c) { ++c.dropped[static_cast<std::size_t>(fault)]; });
    if (player_ != 0 && told_) {
      send("dropped " + std::string(fault_name(fault)), next_);
    }
  }

  void refuse(const std::string& reason) {
    hello_timer_.cancel();
    send("refused " + reason, 0);
    closing_ = true;
  }

  void close() {
    if (dead_ || close_started_) return;
    close_started_ = true;
    hello_timer_.cancel();
    beast::get_lowest_layer(ws_).expires_after(finish_time);
    ws_.async_close(websocket::close_code::normal,
                    [self = shared_from_this()](beast::error_code) { self->gone(); });
  }

  void drop_connection() {
    hello_timer_.cancel();
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).socket().close(ignored);
    gone();
  }

  // The connection has ended, one way or another: once only.
  void gone() {
    if (dead_) return;
    dead_ = true;
    hello_timer_.cancel();
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
    if (player_ == 0) return;
    {
      std::lock_guard lock(network_.mutex);
      --network_.players_here;
      if (done_) --network_.players_done;
      network_.changed.notify_all();
    }
    std::string line = "player " + std::to_string(player_) +
                       " left: " + std::to_string(keys_sent_) + " keys taken";
    int dropped = 0;
    for (const int n : dropped_) dropped += n;
    if (dropped > 0) {
      line += ", " + std::to_string(dropped) + " messages dropped (";
      const char* separator = "";
      for (std::size_t i = 0; i < dropped_.size(); ++i) {
        if (dropped_[i] == 0) continue;
        line += separator + std::to_string(dropped_[i]) + " " +
                std::string(fault_name(static_cast<Fault>(i)));
        separator = ", ";
      }
      line += ")";
    }
    network_.note(line);
    wake_game();
  }

  GameHost::Network& network_;
  websocket::stream<beast::tcp_stream> ws_;
  ConnectionSlot slot_;
  asio::steady_timer hello_timer_;
  beast::flat_buffer buffer_;
  std::string peer_;
  int player_ = 0;  // from the hello on
  bool done_ = false;
  std::size_t next_ = 0;       // the next key of the history to send
  std::size_t live_from_ = 0;  // keys from here on are played live
  std::deque<Outgoing> outbox_;
  bool writing_ = false;
  bool closing_ = false;
  bool close_started_ = false;
  bool dead_ = false;
  bool told_ = false;  // the message being read is a key
  bool rate_started_ = false;
  double tokens_ = 0;
  Clock::time_point last_message_{};
  int keys_sent_ = 0;
  std::array<int, 5> dropped_{};
};

namespace {

// A connection before it is a player's: HTTP requests for the page, or the
// upgrade to a player's WebSocket.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(GameHost::Network& network, tcp::socket socket)
      : network_(network), stream_(std::move(socket)), slot_(network) {}

  void start() { read(); }

 private:
  void read() {
    parser_.emplace();
    parser_->header_limit(header_limit);
    parser_->body_limit(0);
    stream_.expires_after(request_time);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code error, std::size_t) {
                       if (error == beast::error::timeout && self->requests_ == 0) {
                         // Connected and said nothing in time.
                         self->network_.count([](HostCounts& c) { ++c.no_hello; });
                         return self->close();
                       }
                       if (error == http::error::end_of_stream || error == beast::error::timeout ||
                           error == asio::error::connection_reset || error == asio::error::eof) {
                         return self->close();
                       }
                       if (error) {
                         self->network_.count([](HostCounts& c) { ++c.bad_requests; });
                         return self->close();
                       }
                       self->answer();
                     });
  }

  void answer() {
    http::request<http::empty_body> request = parser_->release();
    const std::string_view target = request.target();
    const std::string_view path = target.substr(0, target.find('?'));
    if (path == play_path && websocket::is_upgrade(request)) return upgrade(request);
    ++requests_;
    auto response = std::make_shared<http::response<http::string_body>>();
    response->version(request.version());
    response->set(http::field::server, "tickertape-duel");
    response->set(http::field::cache_control, "no-cache");
    response->set("X-Content-Type-Options", "nosniff");
    const SiteFile* file = nullptr;
    if (request.method() != http::verb::get) {
      response->result(http::status::method_not_allowed);
      response->set(http::field::allow, "GET");
      response->body() = "Only GET is served here.\n";
    } else if (path == "/") {
      response->result(http::status::see_other);
      response->set(http::field::location, "/join");
    } else if (path == play_path) {
      response->result(http::status::upgrade_required);
      response->body() = "This address is the game's WebSocket.\n";
    } else if ((file = network_.site.find(path)) != nullptr) {
      response->result(http::status::ok);
      response->set(http::field::content_type, file->content_type);
      response->body() = file->body;
    } else if (path == "/join") {
      response->result(http::status::service_unavailable);
      response->body() = "This host has no browser build (" + network_.site.why() +
                         "). Join with: tickertape-duel --join " + network_.address +
                         " --code CODE\n";
    } else {
      response->result(http::status::not_found);
      response->body() = "Not here.\n";
    }
    if (response->find(http::field::content_type) == response->end()) {
      response->set(http::field::content_type, "text/plain; charset=utf-8");
    }
    response->keep_alive(request.keep_alive() && requests_ < requests_per_connection);
    response->prepare_payload();
    http::async_write(stream_, *response,
                      [self = shared_from_this(), response](beast::error_code error, std::size_t) {
                        if (error || !response->keep_alive()) return self->close();
                        self->read();
                      });
  }

  void upgrade(const http::request<http::empty_body>& request) {
    // A page of another site may not open the game's WebSocket in its
    // visitor's browser: a browser's Origin must be this host's own.
    const auto origin = request.find(http::field::origin);
    if (origin != request.end()) {
      const std::string own = "http://" + std::string(request[http::field::host]);
      if (origin->value() != own) {
        network_.count([](HostCounts& c) { ++c.foreign_page; });
        return refuse(http::status::forbidden, "A page of another site may not join this game.\n");
      }
    }
    std::make_shared<PlayerSession>(network_, std::move(stream_), std::move(slot_))->start(request);
  }

  void refuse(http::status status, const char* body) {
    auto response = std::make_shared<http::response<http::string_body>>(status, 11);
    response->set(http::field::content_type, "text/plain; charset=utf-8");
    response->body() = body;
    response->keep_alive(false);
    response->prepare_payload();
    http::async_write(
        stream_, *response,
        [self = shared_from_this(), response](beast::error_code, std::size_t) { self->close(); });
  }

  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

  GameHost::Network& network_;
  beast::tcp_stream stream_;
  ConnectionSlot slot_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> parser_;
  int requests_ = 0;
};

}  // namespace

void GameHost::Network::accept() {
  acceptor.async_accept([this](beast::error_code error, tcp::socket socket) {
    if (error == asio::error::operation_aborted) return;
    if (!error) {
      if (connections >= most_connections) {
        count([](HostCounts& c) { ++c.full; });
        beast::error_code ignored;
        socket.close(ignored);
      } else {
        std::make_shared<HttpSession>(*this, std::move(socket))->start();
      }
    }
    accept();
  });
}

void GameHost::Network::flush_all() {
  for (const auto& weak : players) {
    if (const auto player = weak.lock()) player->flush();
  }
  std::erase_if(players, [](const std::weak_ptr<PlayerSession>& weak) { return weak.expired(); });
}

GameHost::GameHost(const HostSettings& settings)
    : code_(make_join_code()), network_(std::make_unique<Network>()) {
  Network& net = *network_;
  net.code = code_;
  net.players_wanted = settings.players;
  net.site = SiteFiles::load(settings.site);
  if (!net.site.complete()) site_note_ = net.site.why();
  const std::string wanted = settings.address.text();
  boost::system::error_code error;
  const asio::ip::address ip = asio::ip::make_address(settings.address.host, error);
  if (error) {
    throw NetError("--host " + shown_text(wanted) +
                   ": give this machine's IP address to listen on (127.0.0.1, 0.0.0.0, ::)");
  }
  const tcp::endpoint endpoint(ip, settings.address.port);
  net.acceptor.open(endpoint.protocol(), error);
  if (!error) net.acceptor.set_option(asio::socket_base::reuse_address(true), error);
  if (!error) net.acceptor.bind(endpoint, error);
  if (!error) net.acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) {
    throw NetError("--host " + shown_text(wanted) + ": cannot listen there (" + error.message() +
                   "); choose another port, or 0 for any free one");
  }
  const tcp::endpoint bound = net.acceptor.local_endpoint();
  net.address = NetAddress{bound.address().to_string(), bound.port()}.text();
  net.accept();
  net.thread = std::thread([&net] { net.io.run(); });
}

GameHost::~GameHost() {
  Network& net = *network_;
  asio::post(net.io, [&net] {
    beast::error_code ignored;
    net.acceptor.close(ignored);
    net.io.stop();
  });
  if (net.thread.joinable()) net.thread.join();
}

std::string GameHost::address() const { return network_->address; }

void GameHost::on_notice(std::function<void(const std::string&)> notice) {
  std::lock_guard lock(network_->mutex);
  network_->notice = std::move(notice);
}

void GameHost::Broadcaster::record(std::string_view token) {
  Network& net = *host_.network_;
  {
    std::lock_guard lock(net.mutex);
    net.history.push_back({std::string(token), net.typist});
    net.typist = 0;
  }
  asio::post(net.io, [&net] { net.flush_all(); });
}

void GameHost::set_waker(std::function<void()> waker) {
  std::lock_guard lock(network_->mutex);
  network_->waker = std::move(waker);
}

std::optional<PlayerKey> GameHost::take_key() {
  std::lock_guard lock(network_->mutex);
  if (network_->keys.empty()) return std::nullopt;
  PlayerKey key = network_->keys.front();
  network_->keys.pop_front();
  return key;
}

bool GameHost::wait_for_key() {
  Network& net = *network_;
  std::unique_lock lock(net.mutex);
  net.changed.wait(lock, [&net] {
    const bool over =
        net.counts.joined >= net.players_wanted && net.players_done == net.players_here;
    return !net.keys.empty() || over;
  });
  return !net.keys.empty();
}

void GameHost::set_typist(int player) {
  std::lock_guard lock(network_->mutex);
  network_->typist = player;
}

int GameHost::players_here() const {
  std::lock_guard lock(network_->mutex);
  return network_->players_here;
}

void GameHost::finish(bool keys_ran_out, const std::string& reason) {
  Network& net = *network_;
  {
    std::lock_guard lock(net.mutex);
    if (net.finished) return;
    net.finished = true;
    net.waker = nullptr;
  }
  const std::string last_word = keys_ran_out ? std::string("end") : "bye " + reason;
  asio::post(net.io, [&net, last_word] {
    beast::error_code ignored;
    net.acceptor.close(ignored);
    for (const auto& weak : net.players) {
      if (const auto player = weak.lock()) player->finish(last_word);
    }
  });
  // Every player's last messages go out, or the host stops waiting for them.
  std::unique_lock lock(net.mutex);
  const auto until = Clock::now() + finish_time;
  net.changed.wait_until(lock, until, [&net] { return net.players_here == 0; });
}

HostCounts GameHost::counts() const {
  std::lock_guard lock(network_->mutex);
  return network_->counts;
}

std::string GameHost::summary() const {
  const HostCounts c = counts();
  std::string line = std::to_string(c.joined) + (c.joined == 1 ? " player" : " players") +
                     " joined; messages dropped:";
  for (std::size_t i = 0; i < c.dropped.size(); ++i) {
    line += (i == 0 ? " " : ", ") + std::to_string(c.dropped[i]) + " " +
            std::string(fault_name(static_cast<Fault>(i)));
  }
  line += "; refused: " + std::to_string(c.wrong_code) + " wrong code, " +
          std::to_string(c.no_hello) + " no hello in time, " + std::to_string(c.bad_hello) +
          " no hello first, " + std::to_string(c.foreign_page) + " foreign page, " +
          std::to_string(c.full) + " full, " + std::to_string(c.bad_requests) + " bad request";
  return line;
}

}  // namespace td::net
