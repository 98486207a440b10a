// SPDX-License-Identifier: GPL-3.0-or-later
// A host behind Debian's nginx, which speaks TLS with a self-signed
// certificate made here and passes the game's WebSocket on to the host in
// clear, as the README's configuration does: the host knows itself by its
// public address, and a player who trusts that certificate joins through
// the proxy and sees the host's game. nginx runs as an unprivileged user
// with its own prefix and configuration in the test's folder, on loopback.
#include <gtest/gtest.h>

#include <fstream>

#include "net/net_support.hpp"
#include "net/nginx_run.hpp"

namespace td::testing {
namespace {

namespace fs = std::filesystem;

TEST(BehindNginx, APlayerJoinsThroughTheProxyTrustingItsCertificate) {
  const std::string program = nginx_program();
  if (program.empty()) GTEST_SKIP() << "nginx is not installed (Debian: nginx-light)";
  TempDir dir;
  const auto certificate = make_certificate(dir, "proxy", "DNS:localhost,IP:127.0.0.1");
  if (!certificate) GTEST_SKIP() << "no openssl to make a certificate with";
  // nginx's user reads its files and writes its own folder.
  const fs::path prefix = dir.path() / "nginx";
  open_for_nginx(prefix, *certificate);

  const std::uint16_t port = free_port();
  const std::string public_url = "https://localhost:" + std::to_string(port);
  TestHost host(dir, "5:x 5:y 3:2", 1, {"--public-url", public_url});
  EXPECT_EQ(host.join, "wss://localhost:" + std::to_string(port));
  std::ofstream(prefix / "nginx.conf")
      << proxy_configuration(prefix, port, *certificate, host.address);
  Nginx nginx(program, prefix, port);
  ASSERT_TRUE(nginx.started()) << nginx.said();

  PlayerFiles files;
  const auto ann = start_player(dir, "ann", host, "\"Ann\" Enter", files,
                                {"--tls-ca", certificate->certificate.string()});
  EXPECT_EQ(ann->wait(), 0) << ann->stderr_text() << nginx.said();
  EXPECT_EQ(host.wait(), 0) << host.stderr_text();
  EXPECT_EQ(read_file(files.record), read_file(host.record));
  EXPECT_EQ(file_lines(files.trace), file_lines(host.trace));
  EXPECT_EQ(file_lines(host.record).size(), 7u);
  EXPECT_NE(
      host.stderr_text().find("hosting at " + public_url + " (listening on " + host.address + ")"),
      std::string::npos)
      << host.stderr_text();
}

}  // namespace
}  // namespace td::testing
