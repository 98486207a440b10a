// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/link_proxy.hpp"

#include <algorithm>
#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <deque>
#include <future>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

namespace td::testing {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// A direction stops reading while this much waits to be passed on, so that
// a held link cannot grow without bound; the sender then waits, as it would
// on a real link.
constexpr std::size_t most_waiting_bytes = 1 << 20;

// delays_ holds one of these per direction, index 0 to the target and 1 to the client. The zero
// defaults let a chunk go on as soon as it is read.
struct Delay {
  LinkProxy::Duration delay{};
  LinkProxy::Duration jitter{};
};

// Lingering for zero seconds makes the close send a reset and discard unsent data, so the peer
// reads an error instead of a normal end.
void close_quietly(tcp::socket& socket, bool reset) {
  boost::system::error_code ignored;
  if (reset && socket.is_open()) socket.set_option(tcp::socket::linger(true, 0), ignored);
  socket.close(ignored);
}

}  // namespace

class LinkProxy::Link {
 public:
  Link(const tcp::endpoint& listen, const tcp::endpoint& target)
      : target_(target), acceptor_(io_, listen), listening_(acceptor_.local_endpoint()) {
    // The first accept is queued before the thread exists, so this is the one time accept() runs
    // outside the link's thread.
    accept();
    thread_ = std::thread([this] { io_.run(); });
  }

  ~Link() {
    // The closing itself has to happen on the link's thread, while it still runs. The handlers
    // hold a bare pointer to this Link, so the join must come before any member is destroyed.
    on_link_thread([this] {
      boost::system::error_code ignored;
      acceptor_.close(ignored);
      accept_retry_.cancel();
      hold_timer_.cancel();
      close_all();
    });
    // Every socket and timer is closed, so the thread runs out of work.
    work_.reset();
    thread_.join();
  }

  // Known before the thread starts: the acceptor is the thread's alone.
  std::uint16_t port() const { return listening_.port(); }
  std::string address() const {
    const std::string ip = listening_.address().to_string();
    return (listening_.address().is_v6() ? "[" + ip + "]" : ip) + ":" +
           std::to_string(listening_.port());
  }

  // Runs f on the link's thread and waits for it, so that a change is made
  // before the caller goes on and no state is shared between threads.
  template <typename F>
  auto on_link_thread(F f) -> decltype(f()) {
    // Never call this from the link's own thread: get() would block the thread that has to run the
    // task. An exception thrown by f comes out of get() in the caller.
    std::packaged_task<decltype(f())()> task(std::move(f));
    auto result = task.get_future();
    asio::post(io_, [&task] { task(); });
    return result.get();
  }

  void set_delay(Direction direction, Duration delay, Duration jitter) {
    const Delay value{std::max(delay, Duration{}), std::max(jitter, Duration{})};
    // The tests exclude the opposite direction, so Direction::both passes the two of them and sets
    // both entries, while to_target sets only delays_[0].
    if (direction != Direction::to_client) delays_[0] = value;
    if (direction != Direction::to_target) delays_[1] = value;
  }

  void hold(std::optional<Duration> how_long) {
    held_ = true;
    // A new hold replaces the timer of an earlier one: hold_for(1 s) followed by a plain hold()
    // lasts until resume() is called.
    hold_timer_.cancel();
    if (!how_long) return;
    hold_timer_.expires_after(*how_long);
    hold_timer_.async_wait([this](const boost::system::error_code& error) {
      if (!error) resume();
    });
  }

  void resume();
  void close_all();

  NewConnections new_connections_ = NewConnections::pass;
  Counts counts_;

  class Connection;

 private:
  void accept();
  void take(tcp::socket socket);
  Clock::time_point due_time(int direction, Clock::time_point after);

  asio::io_context io_;
  // Keeps io_.run() from returning while nothing is pending; the destructor gives it up.
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
  tcp::endpoint target_;
  tcp::acceptor acceptor_;
  // Read back from the bound acceptor, so it has the real port when 0 was asked for. It must stay
  // declared after acceptor_, which initialises it.
  tcp::endpoint listening_;
  asio::steady_timer accept_retry_{io_};
  asio::steady_timer hold_timer_{io_};
  std::array<Delay, 2> delays_{};
  // The fixed seed gives the same series of jitter draws in each run, though which chunk gets
  // which draw still depends on arrival order.
  std::mt19937_64 random_{20261221};
  bool held_ = false;
  std::set<std::shared_ptr<Connection>> connections_;
  std::thread thread_;
};

// One connection through the link: the socket that came in, the one to the
// target, and a pipe for each direction.
class LinkProxy::Link::Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Link& link, tcp::socket client)
      : link_(link), client_(std::move(client)), target_(link.io_) {}

  void start() {
    // The client is read even while the link is held or the target is not yet connected; its bytes
    // collect in the pipe until may_pass() allows them on.
    pipes_[0].start(*this);
    if (!link_.held_) connect();
  }

  // The link has come back: a held connection connects, and what waited
  // goes on.
  void resume() {
    // A connect begun before the hold may still be under way, and a second one must not start on
    // the same socket. Its handler calls pass_on() itself when it completes.
    if (!connecting_ && !connected_) connect();
    for (Pipe& pipe : pipes_) pipe.pass_on(*this);
  }

  void close(bool reset) {
    // Several handlers can fail for the same connection, so only the first call closes it and
    // lowers the open count. Callers hold a shared_ptr of their own, which keeps the object alive
    // past the erase below.
    if (closed_) return;
    closed_ = true;
    close_quietly(client_, reset);
    close_quietly(target_, reset);
    for (Pipe& pipe : pipes_) pipe.timer_.cancel();
    --link_.counts_.open;
    link_.connections_.erase(shared_from_this());
  }

 private:
  // Bytes read in one direction, each chunk with the time it may go on.
  struct Chunk {
    Clock::time_point due;
    std::string bytes;
  };

  // At most one read and one write or timed wait run at a time in a pipe, tracked by reading_ and
  // busy_. Reading and passing on are otherwise independent, so bytes still come in while the
  // first chunk waits.
  struct Pipe {
    explicit Pipe(int direction, asio::io_context& io) : direction_(direction), timer_(io) {}

    tcp::socket& from(Connection& c) const { return direction_ == 0 ? c.client_ : c.target_; }
    tcp::socket& to(Connection& c) const { return direction_ == 0 ? c.target_ : c.client_; }

    void start(Connection& c) { read(c); }

    void read(Connection& c) {
      reading_ = true;
      from(c).async_read_some(
          asio::buffer(buffer_),
          [self = c.shared_from_this(), this](const boost::system::error_code& error,
                                              std::size_t size) { on_read(*self, error, size); });
    }

    void on_read(Connection& c, const boost::system::error_code& error, std::size_t size) {
      reading_ = false;
      if (c.closed_) return;
      // One side has finished sending, but chunks may still wait here, so the end is only noted
      // and the other direction stays open.
      if (error == asio::error::eof) {
        ended_ = true;
        pass_on(c);
        return;
      }
      if (error) {
        c.close(true);
        return;
      }
      (direction_ == 0 ? c.link_.counts_.read_from_client : c.link_.counts_.read_from_target) +=
          size;
      waiting_bytes_ += size;
      // Handing in the previous due time keeps the order under jitter: if the last chunk is due at
      // 50 ms and this one draws 30 ms, it also gets 50 ms.
      last_due_ = c.link_.due_time(direction_, last_due_);
      waiting_.push_back({last_due_, std::string(buffer_.data(), size)});
      pass_on(c);
      // The limit is checked after adding a chunk, so up to 1048575 + 16384 bytes can wait.
      // on_written() starts reading again once there is room.
      if (waiting_bytes_ < most_waiting_bytes) read(c);
    }

    bool may_pass(const Connection& c) const { return !c.link_.held_ && c.connected_; }

    // Passes on the first chunk once it is due, and so on; the end of the
    // stream goes on after the last byte.
    void pass_on(Connection& c) {
      // Every event that might free a chunk simply calls this, and the call does nothing if a
      // write or wait is already under way. A hold does not stop a write that has begun.
      if (busy_ || c.closed_ || !may_pass(c)) return;
      if (waiting_.empty()) {
        if (ended_ && !shut_) {
          shut_ = true;
          boost::system::error_code ignored;
          to(c).shutdown(tcp::socket::shutdown_send, ignored);
          // Both directions have delivered their end, so the connection closes normally, without a
          // reset.
          if (c.pipes_[1 - direction_].shut_) c.close(false);
        }
        return;
      }
      busy_ = true;
      if (waiting_.front().due > Clock::now()) {
        timer_.expires_at(waiting_.front().due);
        // The error is not looked at: after close() cancels the timer, pass_on() sees closed_ and
        // returns. A hold that began during the wait is noticed there too.
        timer_.async_wait([self = c.shared_from_this(), this](const boost::system::error_code&) {
          busy_ = false;
          pass_on(*self);
        });
        return;
      }
      // The write uses the chunk's own bytes, so the chunk must stay at the front until
      // on_written() removes it. Chunks added at the back of the deque do not move it.
      asio::async_write(to(c), asio::buffer(waiting_.front().bytes),
                        [self = c.shared_from_this(), this](const boost::system::error_code& error,
                                                            std::size_t size) {
                          on_written(*self, error, size);
                        });
    }

    void on_written(Connection& c, const boost::system::error_code& error, std::size_t size) {
      busy_ = false;
      if (c.closed_) return;
      if (error) {
        c.close(true);
        return;
      }
      (direction_ == 0 ? c.link_.counts_.passed_to_target : c.link_.counts_.passed_to_client) +=
          size;
      waiting_bytes_ -= size;
      waiting_.pop_front();
      // Restarts a read that on_read() left off at the limit; the reading_ check prevents a second
      // one beside a read still pending.
      if (!reading_ && !ended_ && waiting_bytes_ < most_waiting_bytes) read(c);
      pass_on(c);
    }

    int direction_;  // 0: to the target, 1: to the client
    std::array<char, 16384> buffer_{};
    std::deque<Chunk> waiting_;
    std::size_t waiting_bytes_ = 0;
    Clock::time_point last_due_{};
    asio::steady_timer timer_;
    bool reading_ = false;
    bool busy_ = false;  // writing, or waiting for the first chunk's time
    bool ended_ = false;
    bool shut_ = false;
  };

  void connect() {
    connecting_ = true;
    target_.async_connect(link_.target_,
                          [self = shared_from_this()](const boost::system::error_code& error) {
                            self->connecting_ = false;
                            if (self->closed_) return;
                            if (error) {
                              self->close(true);
                              return;
                            }
                            self->connected_ = true;
                            // The target can be read only from here on. Both pipes are then tried,
                            // since client bytes may have been waiting for the connection.
                            self->pipes_[1].start(*self);
                            for (Pipe& pipe : self->pipes_) pipe.pass_on(*self);
                          });
  }

  Link& link_;
  tcp::socket client_;
  tcp::socket target_;
  std::array<Pipe, 2> pipes_{Pipe(0, link_.io_), Pipe(1, link_.io_)};
  bool connecting_ = false;
  bool connected_ = false;
  bool closed_ = false;
};

void LinkProxy::Link::accept() {
  acceptor_.async_accept([this](const boost::system::error_code& error, tcp::socket socket) {
    // The destructor has closed the acceptor, so the chain of accepts ends here.
    if (error == asio::error::operation_aborted || !acceptor_.is_open()) return;
    if (error) {
      // Out of descriptors, say: try again soon rather than spin.
      accept_retry_.expires_after(std::chrono::milliseconds(50));
      accept_retry_.async_wait([this](const boost::system::error_code& waited) {
        if (!waited) accept();
      });
      return;
    }
    take(std::move(socket));
    accept();
  });
}

void LinkProxy::Link::take(tcp::socket socket) {
  ++counts_.accepted;
  // A dropped connection is still accepted first, so it counts in both accepted and dropped but
  // never in open, and the target never hears of it.
  if (new_connections_ != NewConnections::pass) {
    ++counts_.dropped;
    close_quietly(socket, new_connections_ == NewConnections::reset);
    return;
  }
  boost::system::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  auto connection = std::make_shared<Connection>(*this, std::move(socket));
  connections_.insert(connection);
  ++counts_.open;
  connection->start();
}

// With a delay of 20 ms and a jitter of 30 ms the draw gives -10 to 50 ms, and anything below zero
// becomes no wait. The result is never earlier than after.
Clock::time_point LinkProxy::Link::due_time(int direction, Clock::time_point after) {
  const Delay& d = delays_[direction];
  Duration wait = d.delay;
  if (d.jitter > Duration{}) {
    std::uniform_int_distribution<Duration::rep> spread(-d.jitter.count(), d.jitter.count());
    wait += Duration(spread(random_));
  }
  return std::max(Clock::now() + std::max(wait, Duration{}), after);
}

void LinkProxy::Link::resume() {
  // Must be cleared before the connections resume, or may_pass() would still refuse their chunks.
  held_ = false;
  hold_timer_.cancel();
  const auto open = connections_;  // a connection may close as it goes on
  for (const auto& connection : open) connection->resume();
}

void LinkProxy::Link::close_all() {
  // close() erases the connection from connections_, so the loop needs a copy; the copy also keeps
  // each one alive during its own close.
  const auto open = connections_;
  for (const auto& connection : open) connection->close(true);
}

namespace {

tcp::endpoint loopback_endpoint(const std::string& address, std::uint16_t port) {
  const asio::ip::address ip = asio::ip::make_address(address);
  if (!ip.is_loopback()) throw std::invalid_argument("not a loopback address: " + address);
  return {ip, port};
}

}  // namespace

LinkProxy::LinkProxy(std::uint16_t target_port)
    : LinkProxy("127.0.0.1", 0, "127.0.0.1", target_port) {}

LinkProxy::LinkProxy(const std::string& listen_address, std::uint16_t listen_port,
                     const std::string& target_address, std::uint16_t target_port)
    : link_(std::make_unique<Link>(loopback_endpoint(listen_address, listen_port),
                                   loopback_endpoint(target_address, target_port))) {}

// Defined here because destroying the unique_ptr needs the complete Link type, which the header
// only declares.
LinkProxy::~LinkProxy() = default;

std::uint16_t LinkProxy::port() const { return link_->port(); }

std::string LinkProxy::address() const { return link_->address(); }

void LinkProxy::set_delay(Direction direction, Duration delay, Duration jitter) {
  link_->on_link_thread([&] { link_->set_delay(direction, delay, jitter); });
}

void LinkProxy::set_new_connections(NewConnections what) {
  link_->on_link_thread([&] { link_->new_connections_ = what; });
}

void LinkProxy::hold() {
  link_->on_link_thread([&] { link_->hold(std::nullopt); });
}

void LinkProxy::hold_for(Duration how_long) {
  link_->on_link_thread([&] { link_->hold(how_long); });
}

void LinkProxy::resume() {
  link_->on_link_thread([&] { link_->resume(); });
}

void LinkProxy::cut_and_close() {
  // Leaves the hold and the new-connection setting as they are, so a held link stays held for
  // whoever connects next.
  link_->on_link_thread([&] { link_->close_all(); });
}

LinkProxy::Counts LinkProxy::counts() const {
  // Copied on the link's thread, so the numbers all belong to one moment between two handlers.
  return link_->on_link_thread([&] { return link_->counts_; });
}

}  // namespace td::testing
