// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/together_words.hpp"

#include "app/command_line.hpp"
#include "platform/message_text.hpp"

namespace td {
namespace {

std::string fault_counts(const std::array<int, net::fault_count>& dropped, bool all) {
  std::string line;
  const char* separator = "";
  for (std::size_t i = 0; i < dropped.size(); ++i) {
    if (!all && dropped[i] == 0) continue;
    line += separator + std::to_string(dropped[i]) + " " +
            std::string(net::fault_name(static_cast<net::Fault>(i)));
    separator = ", ";
  }
  return line;
}

std::string players(int count) {
  return std::to_string(count) + (count == 1 ? " player" : " players");
}

// Where players reach the host: its public address behind a proxy, or the
// first address it listens on.
std::string reached_at(const net::GameHost& host) {
  if (host.public_url()) return host.public_url()->text();
  return host.join_addresses().front();
}

std::string join_target(const net::GameHost& host) {
  if (host.public_url()) return host.public_url()->join_text();
  const std::string& address = host.join_addresses().front();
  return host.secure() ? "wss://" + address : address;
}

std::string page_address(const net::GameHost& host) {
  if (host.public_url()) return host.public_url()->text() + "/";
  return (host.secure() ? "https://" : "http://") + host.join_addresses().front() + "/";
}

}  // namespace

std::string hosting_line(const net::GameHost& host) {
  const std::vector<std::string>& addresses = host.join_addresses();
  const std::string listening =
      host.public_url() ? " (listening on " + host.address() + ")" : std::string();
  std::string line = "hosting at " + reached_at(host) + listening + ", join code " + host.code() +
                     "; players join with " + program_name + " --join " + join_target(host) +
                     " --code " + host.code() +
                     (host.site_note().empty() ? ", or a browser at " + page_address(host) : "");
  if (!host.on_every_address()) return line;
  if (addresses.size() > 1) {
    line += "; this machine is also at ";
    for (std::size_t i = 1; i < addresses.size(); ++i) {
      line += (i > 1 ? ", " : "") + addresses[i];
    }
  }
  return line + "; players outside the local network need port " + std::to_string(host.port()) +
         " forwarded to this machine";
}

std::string hosting_title(const net::GameHost& host, int players_here) {
  return "Tickertape Duel: hosting at " + reached_at(host) + ", join code " + host.code() + ", " +
         players(players_here) + " joined";
}

std::string hosting_status(const net::GameHost& host, int players_here, int players_away,
                           const std::string& last) {
  const int wrong_codes = host.counts().wrong_code;
  return "Join code " + host.code() + " at " + reached_at(host) + "; " + players(players_here) +
         " here" + (players_away > 0 ? ", " + std::to_string(players_away) + " away" : "") +
         (wrong_codes == 0 ? "" : "; " + std::to_string(wrong_codes) + " wrong codes") +
         (last.empty() ? "" : "; " + last);
}

std::string seat_time_words(std::chrono::milliseconds time) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time).count();
  if (seconds >= 120 && seconds % 60 == 0) return std::to_string(seconds / 60) + " minutes";
  if (seconds >= 1) return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
  return std::to_string(time.count()) + " ms";
}

std::string failure_line(const net::NetFailure& failure) {
  using Kind = net::NetFailure::Kind;
  const std::string address = shown_text(failure.address);
  const std::string detail = shown_text(failure.detail);
  const std::string host = "--host " + address + ": ";
  const std::string any_port = "choose another port, or 0 for any free one";
  switch (failure.kind) {
    case Kind::unknown_name:
      return host + "cannot find that name (" + detail + ")";
    case Kind::not_this_machine:
      return host + "that address is not this machine's (" + detail +
             "); give one of its addresses, or 0.0.0.0 or :: for all of them";
    case Kind::port_in_use:
      return host + "the port is in use (" + detail + "); " + any_port;
    case Kind::no_permission:
      return host + "not allowed to listen there (" + detail + "); " + any_port;
    case Kind::cannot_listen:
      return host + "cannot listen there (" + detail + ")";
    case Kind::tls_file_unreadable:
      return address + ": cannot read it (" + detail + ")";
    case Kind::not_a_certificate:
      return address + ": no certificate in it (a PEM file, -----BEGIN CERTIFICATE-----)";
    case Kind::not_a_key:
      return address + ": no private key in it (a PEM file, -----BEGIN PRIVATE KEY-----)";
    case Kind::key_needs_pass_phrase:
      return address + ": the key is protected by a pass phrase; give it without one";
    case Kind::key_not_certificates:
      return address + ": the key is not that of the certificate in " + detail;
    case Kind::cannot_find:
      return "cannot find " + address + " (" + detail + ")";
    case Kind::cannot_reach:
      return "cannot reach " + address + " (" + detail + "); is a game hosted there?";
    case Kind::not_a_game:
      return address + " does not host a game here (" + detail + ")";
    case Kind::refused:
      return "the host refused to let this player join: " + detail;
    case Kind::closed:
      return detail.empty() ? std::string("the host closed the connection") : detail;
    case Kind::broken:
      return detail;
    case Kind::not_welcomed:
      return address + " has not welcomed this player in time";
    case Kind::not_trusted:
      return address + ": the host's certificate is not trusted (" + detail +
             "); a private certificate is trusted with --tls-ca FILE";
    case Kind::table_taken:
      return address + ": a table has that code already";
    case Kind::turned_away:
      return address + " turned this player away: " + detail;
    case Kind::unavailable:
      return address + ": unavailable, the proxy there has no server for it now (" + detail +
             "); try again later";
  }
  return detail;
}

std::string joined_title(const std::string& address, const net::JoinState& state,
                         const std::string& table) {
  if (!table.empty()) {
    return "Tickertape Duel: table " + table + " at " + address +
           (state.away ? " is unavailable, trying again" : "");
  }
  if (state.away) {
    return "Tickertape Duel: " +
           std::string(state.host_gone ? "the host at " + address + " is gone"
                                       : "lost the connection to " + address) +
           ", reconnecting";
  }
  return "Tickertape Duel: playing the game hosted at " + address;
}

std::string joined_status(const net::JoinState& state, const std::string& table) {
  if (!state.away) return {};
  const auto next = std::chrono::duration_cast<std::chrono::seconds>(state.next_try).count();
  const std::string lost = !table.empty()    ? "Table " + table + " is unavailable"
                           : state.host_gone ? "The host is gone"
                                             : "Lost the connection to the host";
  return lost + "; trying again" + (next >= 1 ? " in " + std::to_string(next) + " s" : "") +
         " (try " + std::to_string(state.tries) + "; the seat is kept for " +
         seat_time_words(state.seat_time) + ")";
}

std::string notice_line(const net::NetNotice& notice, const std::string& table) {
  using Kind = net::NetNotice::Kind;
  switch (notice.kind) {
    case Kind::player_joined:
      return "player " + std::to_string(notice.player) + " joined from " + notice.peer;
    case Kind::player_left: {
      std::string line = "player " + std::to_string(notice.player) +
                         " left: " + std::to_string(notice.keys_taken) + " keys taken";
      int dropped = 0;
      for (const int n : notice.dropped) dropped += n;
      if (dropped > 0) {
        line += ", " + std::to_string(dropped) + " messages dropped (" +
                fault_counts(notice.dropped, false) + ")";
      }
      return line;
    }
    case Kind::player_away:
      return "player " + std::to_string(notice.player) +
             " is away: the connection was lost; the seat is kept for " +
             seat_time_words(notice.seat_time);
    case Kind::player_back:
      return "player " + std::to_string(notice.player) + " is back, from " + notice.peer;
    case Kind::seat_given_up:
      return "player " + std::to_string(notice.player) + " did not come back within " +
             seat_time_words(notice.seat_time) + ": the seat is given up";
    case Kind::key_dropped:
      return "the host did not play a key of this player's: " + notice.reason;
    case Kind::host_lost: {
      const std::string why =
          notice.reason.empty() ? std::string() : " (" + shown_text(notice.reason) + ")";
      if (!table.empty()) {
        return "table " + table + " is unavailable: lost the connection to its server" + why +
               "; trying again for up to " + seat_time_words(notice.seat_time);
      }
      return "lost the connection to the host" + why + "; reconnecting for up to " +
             seat_time_words(notice.seat_time);
    }
    case Kind::host_unavailable:
      return (table.empty() ? std::string("the host") : "table " + table) +
             " is still unavailable: the proxy in front has no server for it now (" +
             shown_text(notice.reason) + "); trying again";
    case Kind::host_back:
      return table.empty() ? std::string("back in the game") : "back in the game at table " + table;
  }
  return {};
}

std::string host_summary(const net::HostCounts& c) {
  return players(c.joined) + " joined" +
         (c.rejoined > 0 ? "; players came back to their seats " + std::to_string(c.rejoined) +
                               (c.rejoined == 1 ? " time" : " times")
                         : "") +
         "; messages dropped: " + fault_counts(c.dropped, true) +
         "; refused: " + std::to_string(c.wrong_code) + " wrong code, " +
         std::to_string(c.no_hello) + " no hello in time, " + std::to_string(c.bad_hello) +
         " no hello first, " + std::to_string(c.foreign_page) + " foreign page, " +
         std::to_string(c.foreign_host) + " foreign host, " + std::to_string(c.full) + " full, " +
         std::to_string(c.too_often) + " too often from one address, " +
         std::to_string(c.address_full) + " too many from one address, " +
         std::to_string(c.given_up) + " given up for room, " + std::to_string(c.code_too_soon) +
         " too soon after wrong codes, " + std::to_string(c.bad_requests) + " bad request";
}

}  // namespace td
