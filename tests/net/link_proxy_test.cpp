// SPDX-License-Identifier: GPL-3.0-or-later
// The bad link of the network tests: an echo server behind it, a plain
// connection in front, and what arrives when the link delays, drops and
// cuts.
#include "support/link_proxy.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <memory>
#include <thread>

#include "support/wait_until.hpp"

namespace td::testing {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A read that goes wrong fails within this time instead of hanging.
constexpr int read_timeout_seconds = 20;

// Sends back whatever it is sent, on every connection, and closes its side
// when the other side has; counts what it received and accepted.
class EchoServer {
 public:
  explicit EchoServer(const char* address = "127.0.0.1")
      : acceptor_(io_, tcp::endpoint(asio::ip::make_address(address), 0)) {
    accept();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~EchoServer() {
    asio::post(io_, [this] {
      boost::system::error_code ignored;
      acceptor_.close(ignored);
      for (const auto& socket : sockets_) socket->close(ignored);
    });
    thread_.join();
  }
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
  std::atomic<std::size_t> received{0};
  std::atomic<int> accepted{0};

 private:
  struct Session {
    std::shared_ptr<tcp::socket> socket;
    std::array<char, 4096> buffer{};
  };

  void accept() {
    acceptor_.async_accept([this](const boost::system::error_code& error, tcp::socket socket) {
      if (error) return;
      ++accepted;
      auto session = std::make_shared<Session>();
      session->socket = std::make_shared<tcp::socket>(std::move(socket));
      sockets_.push_back(session->socket);
      echo(session);
      accept();
    });
  }

  void echo(const std::shared_ptr<Session>& session) {
    session->socket->async_read_some(
        asio::buffer(session->buffer),
        [this, session](const boost::system::error_code& error, std::size_t size) {
          boost::system::error_code ignored;
          if (error) {
            session->socket->shutdown(tcp::socket::shutdown_send, ignored);
            return;
          }
          received += size;
          asio::write(*session->socket, asio::buffer(session->buffer.data(), size), ignored);
          echo(session);
        });
  }

  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::vector<std::shared_ptr<tcp::socket>> sockets_;
  std::thread thread_;
};

// A plain connection through the link, its reads limited in time.
class Client {
 public:
  explicit Client(std::uint16_t port, const char* address = "127.0.0.1") {
    socket_.connect(tcp::endpoint(asio::ip::make_address(address), port));
    timeval timeout{read_timeout_seconds, 0};
    ::setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  }
  void write(const std::string& bytes) { asio::write(socket_, asio::buffer(bytes)); }
  void end_writing() { socket_.shutdown(tcp::socket::shutdown_send); }
  // Exactly size bytes, or what came before the error.
  std::string read(std::size_t size, boost::system::error_code& error) {
    std::string bytes(size, '\0');
    bytes.resize(asio::read(socket_, asio::buffer(bytes), error));
    return bytes;
  }
  std::string read(std::size_t size) {
    boost::system::error_code error;
    return read(size, error);
  }
  // How the connection ends: the error of a read that finds no more.
  boost::system::error_code read_end() {
    boost::system::error_code error;
    char byte = 0;
    socket_.read_some(asio::buffer(&byte, 1), error);
    return error;
  }

 private:
  asio::io_context io_;
  tcp::socket socket_{io_};
};

// What the link passes on arrives within this time.
constexpr std::chrono::seconds passed_on = std::chrono::seconds(20);

struct DelayCase {
  const char* name;
  LinkProxy::Direction direction;
  milliseconds delay;
  milliseconds jitter;
  milliseconds least_round_trip;  // no byte can come back sooner
};

TEST(LinkProxy, DelaysEachDirectionAndKeepsTheBytesInOrder) {
  const DelayCase cases[] = {
      {"there", LinkProxy::Direction::to_target, milliseconds(60), milliseconds(0),
       milliseconds(60)},
      {"back", LinkProxy::Direction::to_client, milliseconds(60), milliseconds(0),
       milliseconds(60)},
      {"both ways, with jitter", LinkProxy::Direction::both, milliseconds(50), milliseconds(30),
       milliseconds(40)},
  };
  for (const DelayCase& c : cases) {
    SCOPED_TRACE(c.name);
    EchoServer server;
    LinkProxy link(server.port());
    link.set_delay(c.direction, c.delay, c.jitter);
    Client client(link.port());
    const auto sent_at = Clock::now();
    client.write("first");
    EXPECT_EQ(client.read(5), "first");
    EXPECT_GE(Clock::now() - sent_at, c.least_round_trip);

    // Many small writes, each read by the link on its own and so given a
    // jitter of its own: they come back whole and in order, and the end of
    // the stream after them.
    std::string all;
    for (int i = 0; i < 50; ++i) {
      const std::string piece = std::to_string(i) + ",";
      client.write(piece);
      all += piece;
      ASSERT_TRUE(
          wait_until([&] { return link.counts().read_from_client == 5 + all.size(); }, passed_on));
    }
    client.end_writing();
    EXPECT_EQ(client.read(all.size()), all);
    EXPECT_EQ(client.read_end(), asio::error::eof);
  }
}

TEST(LinkProxy, AHeldLinkPassesNothingUntilItComesBack) {
  EchoServer server;
  LinkProxy link(server.port());
  Client before(link.port());
  before.write("a");
  ASSERT_EQ(before.read(1), "a");

  link.hold();
  before.write("held");
  // A connection made during the hold does not reach the target either.
  Client during(link.port());
  during.write("late");
  ASSERT_TRUE(wait_until([&] { return link.counts().read_from_client == 9; }, passed_on));
  EXPECT_EQ(link.counts().passed_to_target, 1u);
  EXPECT_EQ(server.received, 1u);
  EXPECT_EQ(server.accepted, 1);

  link.resume();
  EXPECT_EQ(before.read(4), "held");
  EXPECT_EQ(during.read(4), "late");
  EXPECT_EQ(server.accepted, 2);

  // A hold for a time ends by itself.
  link.hold_for(milliseconds(50));
  before.write("again");
  EXPECT_EQ(before.read(5), "again");
}

TEST(LinkProxy, ACutClosesEveryConnectionAndLaterOnesPass) {
  EchoServer server;
  LinkProxy link(server.port());
  Client first(link.port());
  Client second(link.port());
  first.write("1");
  second.write("2");
  ASSERT_EQ(first.read(1), "1");
  ASSERT_EQ(second.read(1), "2");

  link.hold();
  first.write("lost");
  ASSERT_TRUE(wait_until([&] { return link.counts().read_from_client == 6; }, passed_on));
  link.cut_and_close();
  EXPECT_EQ(link.counts().open, 0u);
  boost::system::error_code error;
  EXPECT_EQ(first.read(4, error), "");
  EXPECT_EQ(error, asio::error::connection_reset);
  EXPECT_EQ(second.read_end(), asio::error::connection_reset);
  EXPECT_EQ(server.received, 2u);

  link.resume();
  Client after(link.port());
  after.write("back");
  EXPECT_EQ(after.read(4), "back");
}

TEST(LinkProxy, NewConnectionsAreRefusedOrResetWhileDropped) {
  struct Case {
    LinkProxy::NewConnections what;
    boost::system::error_code seen;
  };
  const Case cases[] = {
      {LinkProxy::NewConnections::refuse, asio::error::eof},
      {LinkProxy::NewConnections::reset, asio::error::connection_reset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seen.message());
    EchoServer server;
    LinkProxy link(server.port());
    Client open(link.port());
    open.write("x");
    ASSERT_EQ(open.read(1), "x");

    link.set_new_connections(c.what);
    Client dropped(link.port());
    EXPECT_EQ(dropped.read_end(), c.seen);
    EXPECT_EQ(link.counts().dropped, 1u);
    // A held link that drops says so too: the connection is not held.
    link.hold();
    Client dropped_while_held(link.port());
    EXPECT_EQ(dropped_while_held.read_end(), c.seen);
    EXPECT_EQ(link.counts().dropped, 2u);
    link.resume();
    // The connection made before goes on.
    open.write("y");
    EXPECT_EQ(open.read(1), "y");

    link.set_new_connections(LinkProxy::NewConnections::pass);
    Client passed(link.port());
    passed.write("z");
    EXPECT_EQ(passed.read(1), "z");
    EXPECT_EQ(server.accepted, 2);
  }
}

TEST(LinkProxy, ListensWhereItIsToldOnLoopbackOnly) {
  // A server on 127.0.0.2 behind a link on 127.0.0.1 with the same port:
  // the connecting side names the port the server listens on.
  EchoServer server("127.0.0.2");
  LinkProxy link("127.0.0.1", server.port(), "127.0.0.2", server.port());
  EXPECT_EQ(link.address(), "127.0.0.1:" + std::to_string(server.port()));
  Client client(server.port(), "127.0.0.1");
  client.write("same port");
  EXPECT_EQ(client.read(9), "same port");
  EXPECT_EQ(server.accepted, 1);

  EXPECT_THROW(LinkProxy("0.0.0.0", 0, "127.0.0.1", server.port()), std::invalid_argument);
  EXPECT_THROW(LinkProxy("127.0.0.1", 0, "192.0.2.1", server.port()), std::invalid_argument);
}

}  // namespace
}  // namespace td::testing
