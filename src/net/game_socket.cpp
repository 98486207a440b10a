// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/game_socket.hpp"

namespace td::net {

using tcp = boost::asio::ip::tcp;

void send_at_once(tcp::socket& socket) {
  // Taking the error code keeps set_option from throwing; a failure goes unreported to the caller.
  boost::system::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
}

}  // namespace td::net
