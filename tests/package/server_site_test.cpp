// SPDX-License-Identifier: GPL-3.0-or-later
// The nginx site that the README gives for the table server installed as a
// service, run by Debian's nginx with this test's certificate and ports in
// place of the README's: plain HTTP is sent on to HTTPS, and a table's
// WebSocket reaches the server with its upgrade, the name the player gave
// and the player's own address, never the one the player claimed.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "net/net_support.hpp"
#include "net/nginx_run.hpp"

namespace td::testing {
namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// The server blocks of the README's section on the service, as the README
// has them, or "" when the README has none.
std::string readme_site() {
  const std::string readme = read_file(fs::path(TD_SOURCE_DIR) / "README.md");
  const auto section = readme.find("### A table server installed as a service");
  if (section == std::string::npos) return {};
  const std::string opening = "```nginx\n";
  const auto start = readme.find(opening, section);
  if (start == std::string::npos) return {};
  const auto end = readme.find("```\n", start + opening.size());
  if (end == std::string::npos) return {};
  return readme.substr(start + opening.size(), end - start - opening.size());
}

// Replaces the one line of text that holds what with the line by.
void replace_line(std::string& text, const std::string& what, const std::string& by) {
  const auto at = text.find(what);
  ASSERT_NE(at, std::string::npos) << "the README's site has no " << what;
  ASSERT_EQ(text.find(what, at + 1), std::string::npos) << "the README's site has two " << what;
  const auto line = text.rfind('\n', at) + 1;
  text.replace(line, text.find('\n', at) - line, by);
}

// Drops every line that holds what.
void drop_lines(std::string& text, const std::string& what) {
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what)) {
    const auto line = text.rfind('\n', at) + 1;
    text.erase(line, text.find('\n', at) + 1 - line);
  }
}

// nginx's own settings around the site: its files in the prefix.
std::string nginx_configuration(const fs::path& prefix, const std::string& site) {
  const std::string p = prefix.string();
  std::string text = "daemon off;\nworker_processes 1;\npid " + p + "/nginx.pid;\n";
  text += "error_log " + p + "/error.log;\nevents { worker_connections 64; }\nhttp {\n";
  text += "  access_log off;\n";
  for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
    text += "  " + std::string(temp) + "_temp_path " + p + "/" + temp + ";\n";
  }
  return text + site + "}\n";
}

// A stand-in for the table server on loopback: takes one connection, keeps
// the head of the request it is sent, answers that the WebSocket is open
// and closes. It gives up after 30 s.
class OneRequestServer {
 public:
  OneRequestServer() : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    acceptor_.async_accept(socket_, [this](const boost::system::error_code& error) {
      if (!error) read_request();
    });
    thread_ = std::thread([this] { io_.run_for(30s); });
  }
  ~OneRequestServer() {
    if (thread_.joinable()) thread_.join();
  }
  OneRequestServer(const OneRequestServer&) = delete;
  OneRequestServer& operator=(const OneRequestServer&) = delete;

  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
  // The request's head, once the exchange is over (or given up).
  std::string request() {
    if (thread_.joinable()) thread_.join();
    return request_;
  }

 private:
  void read_request() {
    asio::async_read_until(socket_, asio::dynamic_buffer(request_), "\r\n\r\n",
                           [this](const boost::system::error_code& error, std::size_t) {
                             if (!error) answer();
                           });
  }
  void answer() {
    asio::async_write(socket_, asio::buffer(answer_),
                      [this](const boost::system::error_code&, std::size_t) {
                        boost::system::error_code ignored;
                        socket_.shutdown(tcp::socket::shutdown_both, ignored);
                        socket_.close(ignored);
                        acceptor_.close(ignored);
                      });
  }

  asio::io_context io_;
  tcp::acceptor acceptor_;
  tcp::socket socket_{io_};
  std::string request_;
  const std::string answer_ =
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n";
  std::thread thread_;
};

TEST(ServerSite, SendsPlainHttpToHttpsAndATablesWebSocketToTheServer) {
  std::string site = readme_site();
  ASSERT_FALSE(site.empty()) << "the README shows no nginx site for the service";
  const std::string program = nginx_program();
  if (program.empty()) GTEST_SKIP() << "nginx is not installed (Debian: nginx-light)";
  TempDir dir;
  const auto certificate = make_certificate(dir, "game.example", "DNS:game.example");
  if (!certificate) GTEST_SKIP() << "no openssl to make a certificate with";
  // nginx's user reads its files and writes its own folder.
  const fs::path prefix = dir.path() / "nginx";
  open_for_nginx(prefix, *certificate);

  OneRequestServer server;
  const std::uint16_t http_port = free_port();
  const std::uint16_t https_port = free_port();
  ASSERT_NE(http_port, https_port);
  replace_line(site, "listen 80;", "    listen 127.0.0.1:" + std::to_string(http_port) + ";");
  replace_line(site, "listen 443 ssl;",
               "    listen 127.0.0.1:" + std::to_string(https_port) + " ssl;");
  drop_lines(site, "listen [::]:");
  replace_line(site, "ssl_certificate ",
               "    ssl_certificate " + certificate->certificate.string() + ";");
  replace_line(site, "ssl_certificate_key ",
               "    ssl_certificate_key " + certificate->key.string() + ";");
  replace_line(site, "proxy_pass http://127.0.0.1:7801;",
               "        proxy_pass http://127.0.0.1:" + std::to_string(server.port()) + ";");
  std::ofstream(prefix / "nginx.conf") << nginx_configuration(prefix, site);
  Nginx nginx(program, prefix, https_port);
  ASSERT_TRUE(nginx.started()) << nginx.said() << read_file(prefix / "nginx.conf");

  RawConnection plain("127.0.0.1:" + std::to_string(http_port));
  plain.write("GET /t/K7WQ3MZD HTTP/1.1\r\nHost: game.example\r\nConnection: close\r\n\r\n");
  const std::string moved = plain.read_to_end();
  EXPECT_EQ(moved.rfind("HTTP/1.1 301 ", 0), 0u) << moved;
  EXPECT_NE(moved.find("\r\nLocation: https://game.example/t/K7WQ3MZD\r\n"), std::string::npos)
      << moved;

  const std::string answer =
      https_exchange("127.0.0.1:" + std::to_string(https_port),
                     "GET /t/K7WQ3MZD/play HTTP/1.1\r\nHost: game.example\r\nUpgrade: websocket\r\n"
                     "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                     "Sec-WebSocket-Version: 13\r\nX-Forwarded-For: 203.0.113.9\r\n\r\n",
                     certificate->certificate);
  EXPECT_EQ(answer.rfind("HTTP/1.1 101 ", 0), 0u) << answer << nginx.said();
  const std::string request = server.request();
  EXPECT_EQ(request.rfind("GET /t/K7WQ3MZD/play HTTP/1.1\r\n", 0), 0u) << request;
  for (const char* header : {"\r\nUpgrade: websocket\r\n", "\r\nConnection: upgrade\r\n",
                             "\r\nHost: game.example\r\n", "\r\nX-Forwarded-For: 127.0.0.1\r\n",
                             "\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"}) {
    EXPECT_NE(request.find(header), std::string::npos) << header << " not in\n" << request;
  }
  EXPECT_EQ(request.find("203.0.113.9"), std::string::npos) << request;
}

}  // namespace
}  // namespace td::testing
