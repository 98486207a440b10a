// SPDX-License-Identifier: GPL-3.0-or-later
// A table server's refusal of a browser page's WebSocket. A page is told
// nothing of a refused upgrade's answer, not even its status, so the
// WebSocket is taken only to be closed at once: its close code is 4000 and
// the refusal's HTTP status (4409, say: the code is taken), its reason the
// refusal's words, which the page shows as the server words them.
#pragma once

#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <memory>
#include <string>

#include "net/game_stream.hpp"
#include "net/host_network.hpp"

namespace td::net {

// The close code a page is refused with: close_code_base and the status.
constexpr int refused_close_code_base = 4000;

class RefusedPageSocket final : public std::enable_shared_from_this<RefusedPageSocket>,
                                public HostConnection {
 public:
  RefusedPageSocket(GameHost::Network& network, GameStream stream, ConnectionSlot slot, int status,
                    std::string words);

  void start(boost::beast::http::request<boost::beast::http::empty_body> request);
  void shut() override;

 private:
  void close_with_refusal();
  void cut();

  GameHost::Network& network_;
  boost::beast::websocket::stream<GameStream> ws_;
  ConnectionSlot slot_;
  int status_;
  std::string words_;
};

}  // namespace td::net
