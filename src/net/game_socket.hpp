// SPDX-License-Identifier: GPL-3.0-or-later
// What every game socket is set to, on the host and on a joined player.
#pragma once

#include <boost/asio/ip/tcp.hpp>

namespace td::net {

// Sends each message as soon as it is written (TCP_NODELAY): a key typed
// right behind another does not wait for the first one's acknowledgement.
void send_at_once(boost::asio::ip::tcp::socket& socket);

}  // namespace td::net
