// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/refused_page_socket.hpp"

#include <algorithm>

namespace td::net {
namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;

// The words as a close frame holds them: one line, cut to the frame's room.
std::string close_reason_text(std::string words) {
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r')) words.pop_back();
  std::replace_if(
      words.begin(), words.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  const std::size_t room = websocket::reason_string::max_size_n;
  if (words.size() > room) words.resize(room);
  // Never half a character of UTF-8 at the cut.
  while (!words.empty() && (static_cast<unsigned char>(words.back()) & 0xC0) == 0x80) {
    words.pop_back();
  }
  if (!words.empty() && static_cast<unsigned char>(words.back()) >= 0xC0) words.pop_back();
  return words;
}

}  // namespace

RefusedPageSocket::RefusedPageSocket(GameHost::Network& network, GameStream stream,
                                     ConnectionSlot slot, int status, std::string words)
    : network_(network),
      ws_(std::move(stream)),
      slot_(std::move(slot)),
      status_(status),
      words_(close_reason_text(std::move(words))) {}

void RefusedPageSocket::start(beast::http::request<beast::http::empty_body> request) {
  slot_.held_by(weak_from_this());
  beast::get_lowest_layer(ws_).expires_never();
  websocket::stream_base::timeout timeout{};
  // The whole exchange takes no longer than a hello may.
  timeout.handshake_timeout = network_.timings.hello;
  timeout.idle_timeout = network_.timings.hello;
  ws_.set_option(timeout);
  ws_.read_message_max(1024);
  ws_.async_accept(request, [self = shared_from_this()](beast::error_code error) {
    if (error) return self->cut();
    self->close_with_refusal();
  });
}

void RefusedPageSocket::close_with_refusal() {
  websocket::close_reason reason;
  reason.code = static_cast<websocket::close_code>(refused_close_code_base + status_);
  reason.reason = words_;
  // The close waits for the page's own close frame (reading past whatever
  // it sent before), and ends the connection.
  ws_.async_close(reason, [self = shared_from_this()](beast::error_code) { self->cut(); });
}

void RefusedPageSocket::shut() { cut(); }

void RefusedPageSocket::cut() {
  beast::error_code ignored;
  beast::get_lowest_layer(ws_).socket().close(ignored);
}

}  // namespace td::net
