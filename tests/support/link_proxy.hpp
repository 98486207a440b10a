// SPDX-License-Identifier: GPL-3.0-or-later
// A bad link between two machines on loopback: a TCP proxy on a loopback
// address that forwards every connection to a port of this machine and can
// delay each direction (by a time give or take a jitter, the bytes always in
// the order they were sent), drop new connections (refused or reset), and
// cut the link (nothing passes; the connections are held, then go on or are
// closed).
// A test changes it while a game runs through it; every call takes effect
// before it returns. One thread of its own; the destructor stops it and
// closes every connection.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace td::testing {

class LinkProxy {
 public:
  using Duration = std::chrono::steady_clock::duration;

  // The two ways bytes go: from the connecting side to the target, and back.
  enum class Direction { to_target, to_client, both };
  // What happens to a connection that comes in: passed on, closed at once
  // (the connecting side reads its end), or reset (it reads an error).
  enum class NewConnections { pass, refuse, reset };

  // Forwards to 127.0.0.1:target_port; listens on 127.0.0.1 at a port of
  // the system's choosing.
  explicit LinkProxy(std::uint16_t target_port);
  // Listens on listen_address:listen_port (0: of the system's choosing)
  // and forwards to target_address:target_port, both loopback addresses
  // (127.0.0.0/8, ::1; anything else throws std::invalid_argument). A host
  // on 127.0.0.2:PORT behind a link on 127.0.0.1:PORT is joined by the
  // name and port it answers to.
  LinkProxy(const std::string& listen_address, std::uint16_t listen_port,
            const std::string& target_address, std::uint16_t target_port);
  ~LinkProxy();
  LinkProxy(const LinkProxy&) = delete;
  LinkProxy& operator=(const LinkProxy&) = delete;

  std::uint16_t port() const;
  // "ADDRESS:PORT" (IPv6 in brackets), where a player joins through the link.
  std::string address() const;

  // Every chunk of bytes read in that direction from now on waits this
  // long, give or take up to jitter (never less than zero, never before a
  // chunk read earlier).
  void set_delay(Direction direction, Duration delay, Duration jitter = {});
  void set_new_connections(NewConnections what);

  // Nothing passes any more, either way, on any connection, as on a link
  // that drops every packet; bytes read wait, and a connection that comes
  // in (and is not dropped) is held unconnected to the target. With
  // set_new_connections(refuse) as well, the link is down and says so to
  // whoever connects anew; after cut_and_close, nothing was kept of it.
  void hold();
  // As hold, and the link comes back by itself after that long.
  void hold_for(Duration how_long);
  // Everything held goes on, in order.
  void resume();
  // Stops passing bytes and closes every open connection, both sides (what
  // was held is lost); connections that come in later are treated as
  // set_new_connections says, and pass unless held.
  void cut_and_close();

  // What the link has seen, for a test to wait on.
  struct Counts {
    std::uint64_t accepted = 0;  // connections that came in, dropped ones too
    std::uint64_t dropped = 0;   // refused or reset as they came in
    std::uint64_t open = 0;      // connections open now
    std::uint64_t read_from_client = 0;
    std::uint64_t passed_to_target = 0;
    std::uint64_t read_from_target = 0;
    std::uint64_t passed_to_client = 0;
  };
  Counts counts() const;

 private:
  class Link;
  std::unique_ptr<Link> link_;
};

}  // namespace td::testing
