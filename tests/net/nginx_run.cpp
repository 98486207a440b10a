// SPDX-License-Identifier: GPL-3.0-or-later
// Debian's nginx run by a test, on loopback, as an unprivileged user.
#include "net/nginx_run.hpp"

#include <signal.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstdlib>
#include <fstream>

#include "support/run_game.hpp"
#include "support/wait_until.hpp"

namespace td::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tcp = boost::asio::ip::tcp;

// Runs nginx as a TLS proxy in front of an upstream address and stops it again. The order matters:
// open_for_nginx makes the prefix directory, the text from proxy_configuration has to be in
// nginx.conf there, and only then can an Nginx be constructed. Its constructor starts the program
// through the shell and polls the port; its destructor finds the process through the pid file that
// the configuration names. An empty path here means no executable was found.
std::string nginx_program() {
  for (const char* place : {"/usr/sbin/nginx", "/usr/bin/nginx"}) {
    if (::access(place, X_OK) == 0) return place;
  }
  return {};
}

std::uint16_t free_port() {
  boost::asio::io_context io;
  // Port 0 lets the system choose. The acceptor closes on return, which frees the port for nginx
  // to bind.
  tcp::acceptor acceptor(io, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
  return acceptor.local_endpoint().port();
}

bool accepts(std::uint16_t port) {
  boost::asio::io_context io;
  tcp::socket socket(io);
  boost::system::error_code error;
  socket.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port), error);
  return !error;
}

void open_for_nginx(const fs::path& prefix, const TestCertificate& certificate) {
  fs::create_directories(prefix);
  // The user nobody must pass through the parent directory, create its pid file, logs and
  // temporary directories in the prefix, and read the key, which openssl writes for its owner
  // alone.
  fs::permissions(prefix.parent_path(),
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(prefix, fs::perms::all);
  fs::permissions(certificate.key,
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

std::string proxy_configuration(const fs::path& prefix, std::uint16_t port,
                                const TestCertificate& certificate, const std::string& upstream,
                                const std::string& http_more) {
  const std::string p = prefix.string();
  // With "daemon off" nginx stays the process the shell put in the background. The map sends
  // "Connection: upgrade" when the client asks for an upgrade and "close" otherwise, and the long
  // read timeout keeps quiet WebSockets open. http_more lands at http level, before the server
  // block.
  return "daemon off;\n"
         "worker_processes 1;\n"
         "pid " +
         p +
         "/nginx.pid;\n"
         "error_log " +
         p +
         "/error.log;\n"
         "events { worker_connections 256; }\n"
         "http {\n"
         "  access_log off;\n"
         "  client_body_temp_path " +
         p +
         "/body;\n"
         "  proxy_temp_path " +
         p +
         "/proxy;\n"
         "  fastcgi_temp_path " +
         p +
         "/fastcgi;\n"
         "  uwsgi_temp_path " +
         p +
         "/uwsgi;\n"
         "  scgi_temp_path " +
         p +
         "/scgi;\n"
         "  map $http_upgrade $connection_upgrade { default upgrade; '' close; }\n" +
         http_more +
         "  server {\n"
         "    listen 127.0.0.1:" +
         std::to_string(port) +
         " ssl;\n"
         "    ssl_certificate " +
         certificate.certificate.string() +
         ";\n"
         "    ssl_certificate_key " +
         certificate.key.string() +
         ";\n"
         "    location / {\n"
         "      proxy_pass http://" +
         upstream +
         ";\n"
         "      proxy_http_version 1.1;\n"
         "      proxy_set_header Upgrade $http_upgrade;\n"
         "      proxy_set_header Connection $connection_upgrade;\n"
         "      proxy_set_header Host $http_host;\n"
         "      proxy_set_header X-Forwarded-For $remote_addr;\n"
         "      proxy_read_timeout 1h;\n"
         "    }\n"
         "  }\n"
         "}\n";
}

Nginx::Nginx(const std::string& program, const fs::path& prefix, std::uint16_t port)
    : prefix_(prefix) {
  const std::string as =
      ::geteuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
  const std::string command = as + program + " -p " + shell_quote(prefix.string()) + " -c " +
                              shell_quote((prefix / "nginx.conf").string()) + " -e " +
                              shell_quote((prefix / "error.log").string()) + " </dev/null >" +
                              shell_quote((prefix / "nginx.out").string()) + " 2>&1 &";
  started_ = std::system(command.c_str()) == 0;
  // The shell reports success as soon as it has put nginx in the background, even if nginx then
  // fails, so an accepted connection is the real sign of a start.
  started_ = started_ && wait_until([port] { return accepts(port); }, 30s, 20ms);
}

Nginx::~Nginx() {
  const pid_t pid = this->pid();
  // Without a readable pid file the number is 0, and signalling 0 would hit the test's own process
  // group.
  if (pid <= 0) return;
  ::kill(pid, SIGQUIT);
  // nginx is the shell's child, not the test's, so waitpid cannot be used; signal 0 only asks
  // whether the process still exists. SIGQUIT lets open connections finish, hence the limit.
  if (!wait_until([pid] { return ::kill(pid, 0) != 0; }, 30s, 20ms)) ::kill(pid, SIGKILL);
}

std::string Nginx::said() const {
  return read_file(prefix_ / "nginx.out") + read_file(prefix_ / "error.log");
}

int Nginx::pid() const {
  std::ifstream file(prefix_ / "nginx.pid");
  long pid = 0;
  file >> pid;
  return static_cast<int>(pid);
}

}  // namespace td::testing
