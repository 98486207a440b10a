// SPDX-License-Identifier: GPL-3.0-or-later
// TLS for playing together: the host's certificate and key, and what a
// joining player trusts (the system's certificates, or a file of its own)
// and checks of the host it reaches.
#pragma once

#include <boost/asio/ssl/context.hpp>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "net/game_host.hpp"
#include "net/game_stream.hpp"

namespace td::net {

// The host's side of TLS; throws NetError naming the file when a file cannot
// be read, holds no certificate or key, or the key is not the certificate's.
// Nothing of the key's contents is ever told.
std::unique_ptr<boost::asio::ssl::context> host_tls(const TlsFiles& files);

// A joining player's side of TLS: the host's certificate must lead to one
// of the system's certificates, or to one of the file's when given (throws
// NetError naming the file when it cannot be read or holds none).
std::unique_ptr<boost::asio::ssl::context> player_tls(
    const std::optional<std::filesystem::path>& trusted);

// Makes the stream check that the host's certificate is for this name or
// address, and names it to the host (SNI).
void expect_host(GameStream::Tls& stream, const std::string& host);

// Why the host's certificate was not trusted, when a failed handshake
// failed for that.
std::optional<std::string> untrusted_because(GameStream::Tls& stream);

}  // namespace td::net
