// SPDX-License-Identifier: GPL-3.0-or-later
// A connection to the host before it is a player's: HTTP requests for the
// browser build's files, or the upgrade to a player's WebSocket.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/host_network.hpp"

namespace td::net {

class SiteSession final : public std::enable_shared_from_this<SiteSession>, public HostConnection {
 public:
  SiteSession(GameHost::Network& network, GameStream stream, Admission::Ticket ticket);

  // Under TLS, the handshake first; then the requests.
  void start();
  void shut() override;

 private:
  using Request = boost::beast::http::request<boost::beast::http::empty_body>;
  using Response = boost::beast::http::response<boost::beast::http::string_body>;

  void handshake();
  void read();
  void answer();
  void upgrade(Request request);
  // A table server's: its own pages, and the WebSocket of a table.
  bool served_by_router(Request& request, std::string_view path);
  void answer_tables_page(Response& response, const Request& request, std::string_view path) const;
  void refuse(boost::beast::http::status status, const std::string& body,
              const std::string& content_type = "text/plain; charset=utf-8",
              bool keep_alive = false);
  void close();

  GameHost::Network& network_;
  GameStream stream_;
  ConnectionSlot slot_;
  boost::beast::flat_buffer buffer_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::empty_body>> parser_;
  int requests_ = 0;
  bool upgraded_ = false;  // the stream is a player's now
  bool shut_ = false;      // closed by the host, to make room or as it goes
};

}  // namespace td::net
