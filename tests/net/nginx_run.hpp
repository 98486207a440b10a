// SPDX-License-Identifier: GPL-3.0-or-later
// Debian's nginx run by a test: as the test's user (or as nobody when the
// test runs as root), with its prefix, configuration and logs in the test's
// folder, listening on loopback only, and stopped by its own process id.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "net/net_support.hpp"

namespace td::testing {

// Where nginx is installed, or "" when it is not.
std::string nginx_program();
// A port on 127.0.0.1 that nothing listens on now.
std::uint16_t free_port();
// Whether something accepts connections on 127.0.0.1:port.
bool accepts(std::uint16_t port);
// Makes the test's folder (the parent of prefix) one that nginx's user can
// pass through, prefix one it can write in, and the certificate's key one
// it can read.
void open_for_nginx(const std::filesystem::path& prefix, const TestCertificate& certificate);

// The README's site for nginx on 127.0.0.1:port under TLS, with its files
// in prefix, passing every request on to upstream (an address, or the name
// of an upstream block that http_more, more of the http block, defines).
std::string proxy_configuration(const std::filesystem::path& prefix, std::uint16_t port,
                                const TestCertificate& certificate, const std::string& upstream,
                                const std::string& http_more = {});

// nginx on prefix/nginx.conf, started and waited for until it accepts on
// port (at most 30 s).
class Nginx {
 public:
  Nginx(const std::string& program, const std::filesystem::path& prefix, std::uint16_t port);
  ~Nginx();
  Nginx(const Nginx&) = delete;
  Nginx& operator=(const Nginx&) = delete;

  bool started() const { return started_; }
  // What nginx printed and logged.
  std::string said() const;

 private:
  int pid() const;
  std::filesystem::path prefix_;
  bool started_ = false;
};

}  // namespace td::testing
