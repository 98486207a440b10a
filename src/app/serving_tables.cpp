// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/serving_tables.hpp"

#include <pthread.h>

#include <chrono>
#include <csignal>

#include "app/playing_together.hpp"
#include "app/server_limits.hpp"
#include "app/server_words.hpp"
#include "app/standard_error.hpp"
#include "app/together_words.hpp"
#include "net/admission.hpp"
#include "platform/user_folders.hpp"

namespace td {
namespace {

std::filesystem::path state_folder(const Options& options) {
  if (options.state_dir) return *options.state_dir;
  const auto state = user_folder("XDG_STATE_HOME", ".local/state");
  if (!state)
    throw UsageError("--serve: no state folder (set XDG_STATE_HOME, or give --state DIR)");
  return *state / "tickertape-duel" / "server";
}

}  // namespace

int serve_tables(const Options& options) {
  net::ServerSettings settings;
  settings.address = net::parse_host_address(*options.serve);
  settings.state = state_folder(options);
  if (options.tls_cert && options.tls_key)
    settings.tls = net::TlsFiles{*options.tls_cert, *options.tls_key};
  if (options.public_url) settings.public_url = net::parse_public_url(*options.public_url);
  std::error_code no_program;
  settings.site =
      served_site(options.site, std::filesystem::read_symlink("/proc/self/exe", no_program));
  if (settings.public_url) {
    // Behind a proxy on this machine: what comes from this machine comes
    // through the proxy, for everyone, and is counted by the client named.
    settings.connections.proxies = {net::counted_address("127.0.0.1"), net::counted_address("::1")};
  }
  if (options.seat_time) settings.timings.seat = std::chrono::minutes(*options.seat_time);
  set_server_limits(options.server_limits, settings);
  settings.notice = [](const net::ServerNotice& notice) { say(server_notice_line(notice)); };
  // The signals that end the server are waited for here, and blocked in
  // every thread, so that none ends the program halfway through a write.
  sigset_t ending;
  sigemptyset(&ending);
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&ending, signal_number);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  std::unique_ptr<net::TableServer> server;
  try {
    server = std::make_unique<net::TableServer>(settings);
  } catch (const net::NetError& error) {
    throw UsageError(failure_line(error.failure()));
  } catch (const std::filesystem::filesystem_error& error) {
    throw UsageError("--state " + settings.state.string() + ": " + error.code().message());
  }
  say(serving_line(*server, settings.state));
  int signal_number = 0;
  while (sigwait(&ending, &signal_number) != 0) {
  }
  server.reset();
  say(server_stopped_line(signal_number));
  return 0;
}

}  // namespace td
