// SPDX-License-Identifier: GPL-3.0-or-later
// A game connection's bytes, in clear or under TLS: the one stream that the
// host's pages and players and the joined player read and write, whichever
// it is. Beneath both lies the TCP stream with its deadlines
// (beast::get_lowest_layer).
#pragma once

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream_base.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/teardown.hpp>
#include <cstddef>
#include <utility>
#include <variant>

namespace td::net {

class GameStream {
 public:
  using Plain = boost::beast::tcp_stream;
  using Tls = boost::beast::ssl_stream<boost::beast::tcp_stream>;
  using executor_type = Plain::executor_type;

  explicit GameStream(Plain plain) : stream_(std::move(plain)) {}
  // Under TLS with the context's certificates or trust.
  GameStream(Plain plain, boost::asio::ssl::context& tls)
      : stream_(std::in_place_type<Tls>, std::move(plain), tls) {}

  bool secure() const { return std::holds_alternative<Tls>(stream_); }
  // The TLS stream, when the connection is one.
  Tls* tls() { return std::get_if<Tls>(&stream_); }

  executor_type get_executor() { return next_layer().get_executor(); }
  Plain& next_layer() {
    if (Tls* under = tls()) return under->next_layer();
    return std::get<Plain>(stream_);
  }

  // The TLS handshake; a connection in clear has none and is done at once.
  template <typename Token>
  auto async_handshake(boost::asio::ssl::stream_base::handshake_type side, Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::system::error_code)>(
        [this, side](auto handler) {
          if (Tls* under = tls()) return under->async_handshake(side, std::move(handler));
          boost::asio::post(get_executor(), [handler = std::move(handler)]() mutable {
            handler(boost::system::error_code());
          });
        },
        token);
  }

  template <typename Buffers, typename Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
        [this](auto handler, const Buffers& wanted) {
          if (Tls* under = tls()) return under->async_read_some(wanted, std::move(handler));
          std::get<Plain>(stream_).async_read_some(wanted, std::move(handler));
        },
        token, buffers);
  }

  template <typename Buffers, typename Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
        [this](auto handler, const Buffers& given) {
          if (Tls* under = tls()) return under->async_write_some(given, std::move(handler));
          std::get<Plain>(stream_).async_write_some(given, std::move(handler));
        },
        token, buffers);
  }

  // How a WebSocket over this stream ends it: with TLS's own goodbye first
  // when there is TLS.
  friend void teardown(boost::beast::role_type role, GameStream& stream,
                       boost::system::error_code& error) {
    using boost::beast::websocket::teardown;
    if (Tls* under = stream.tls()) {
      teardown(role, *under, error);
      if (error == boost::asio::ssl::error::stream_truncated) error = {};
      return;
    }
    teardown(role, std::get<Plain>(stream.stream_), error);
  }
  template <typename Handler>
  friend void async_teardown(boost::beast::role_type role, GameStream& stream, Handler&& handler) {
    using boost::beast::websocket::async_teardown;
    if (Tls* under = stream.tls()) {
      // A browser may close the connection right after its close frame,
      // without TLS's own goodbye: the WebSocket has closed all the same.
      auto executor = boost::asio::get_associated_executor(handler, stream.get_executor());
      return async_teardown(
          role, *under,
          boost::asio::bind_executor(executor, [handler = std::forward<Handler>(handler)](
                                                   boost::system::error_code error) mutable {
            if (error == boost::asio::ssl::error::stream_truncated) error = {};
            std::move(handler)(error);
          }));
    }
    async_teardown(role, std::get<Plain>(stream.stream_), std::forward<Handler>(handler));
  }

 private:
  std::variant<Plain, Tls> stream_;
};

}  // namespace td::net
