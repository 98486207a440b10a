// SPDX-License-Identifier: GPL-3.0-or-later
// Games played together in tests: the real binary as host and players, each
// its own process, and a watching player inside the test that sees every
// stamped key as it is sent, so that a test waits on what happens, never on
// the clock.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/run_game.hpp"

namespace td::testing {

// A process of the binary, its standard error kept in a file (or read as
// it comes for a host).
class GameProcess {
 public:
  GameProcess(const std::filesystem::path& dir, const std::string& name,
              const std::vector<std::string>& arguments, bool read_stderr = false,
              const std::map<std::string, std::string>& environment = {});
  ~GameProcess();
  GameProcess(const GameProcess&) = delete;
  GameProcess& operator=(const GameProcess&) = delete;

  // The next line of standard error, read as it comes (read_stderr only);
  // nothing once it has closed, or when nothing came for a minute.
  std::optional<std::string> next_stderr_line();
  // Waits for the end; the exit status (-1 when it died of a signal).
  int wait();
  void kill(int signal);
  // Standard error, whole, once the process has ended.
  std::string stderr_text();

 private:
  pid_t pid_ = -1;
  int status_ = -2;
  int stderr_fd_ = -1;
  std::string pending_;
  std::string read_;  // what next_stderr_line has read
  std::filesystem::path stderr_file_;
};

// A headless host: its files in dir, its address and code from the line it
// shows first.
class TestHost {
 public:
  TestHost(const TempDir& dir, const std::string& host_keys, int players,
           const std::vector<std::string>& more = {},
           const std::map<std::string, std::string>& environment = {},
           const std::string& listen = "127.0.0.1:0");
  std::string address;  // where it listens
  std::string code;
  std::string join;  // what players give --join: the address, wss://ADDRESS, a public one
  std::filesystem::path record;
  std::filesystem::path trace;
  std::filesystem::path screens;
  // Reads the host's standard error until a line holds the text.
  bool wait_for_line(const std::string& text);
  int wait() { return process_->wait(); }
  void kill(int signal) { process_->kill(signal); }
  std::string stderr_text() { return process_->stderr_text(); }

 private:
  std::unique_ptr<GameProcess> process_;
};

// A headless player process that joins the host with its own key script.
struct PlayerFiles {
  std::filesystem::path record;
  std::filesystem::path trace;
  std::filesystem::path screens;
};
std::unique_ptr<GameProcess> start_player(const TempDir& dir, const std::string& name,
                                          const TestHost& host, const std::string& keys,
                                          PlayerFiles& files,
                                          const std::vector<std::string>& more = {});

// A WebSocket to the host from inside the test: says what it is told to,
// raw, and reads what the host says.
class RawPlayer {
 public:
  // From the loopback address from, when given; as a proxy does, naming
  // the client it comes for in X-Forwarded-For, when given.
  // To the WebSocket of the path: a host's, or a table server's table.
  explicit RawPlayer(const std::string& address, const std::string& from = {},
                     const std::string& forwarded_for = {}, const std::string& path = "/play");
  void send(const std::string& text);
  void send_binary(const std::string& bytes);
  // The host's next message; nothing once the host has closed.
  std::optional<std::string> read();
  // Says hello with the code and reads the welcome (and nothing more).
  std::string hello(const std::string& code);
  // Ends the connection without a goodbye, as a lost link does; or with one.
  void cut();
  void leave();

 private:
  boost::asio::io_context io_;
  boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_{io_};
};

// A player inside the test that only watches: it joins, says it is done,
// and counts the keys the host sends.
class Watcher {
 public:
  Watcher(const TestHost& host);
  // Reads until the host has sent this many keys in all.
  void wait_for_keys(std::size_t count);
  // Reads to the host's end; the last message (end or bye).
  std::string wait_for_end();
  std::size_t keys() const { return keys_.size(); }
  const std::vector<std::string>& key_lines() const { return keys_; }

 private:
  bool read_one();
  RawPlayer player_;
  std::vector<std::string> keys_;
  std::string last_;
};

// A plain TCP connection for what is not even a WebSocket.
class RawConnection {
 public:
  // From the loopback address from, when given.
  explicit RawConnection(const std::string& address, const std::string& from = {});
  void write(const std::string& bytes);
  // Reads until the host closes; everything it sent.
  std::string read_to_end();
  boost::asio::ip::tcp::socket& socket() { return socket_; }

 private:
  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_{io_};
};

std::vector<std::string> file_lines(const std::filesystem::path& path);

// A self-signed certificate and its key, made by openssl in dir for these
// subject names ("DNS:localhost,IP:127.0.0.1"); none without openssl.
struct TestCertificate {
  std::filesystem::path certificate;
  std::filesystem::path key;
};
std::optional<TestCertificate> make_certificate(const TempDir& dir, const std::string& name,
                                                const std::string& subject_names);

// One HTTP request under TLS to the address, trusting the certificate of
// the file; everything the host answered until it closed, or why the
// handshake failed.
std::string https_exchange(const std::string& address, const std::string& request,
                           const std::filesystem::path& trusted);

}  // namespace td::testing
