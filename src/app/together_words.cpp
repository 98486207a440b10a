#include "app/together_words.hpp"

#include "app/command_line.hpp"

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

}  // namespace

std::string hosting_line(const net::GameHost& host) {
  const std::string address = host.address();
  return "hosting at " + address + ", join code " + host.code() + "; players join with " +
         program_name + " --join " + address + " --code " + host.code() +
         (host.site_note().empty() ? ", or a browser at http://" + address + "/" : "");
}

std::string hosting_title(const net::GameHost& host, int players_here) {
  return "Tickertape Duel: hosting at " + host.address() + ", join code " + host.code() + ", " +
         players(players_here) + " joined";
}

std::string joined_title(const std::string& address) {
  return "Tickertape Duel: playing the game hosted at " + address;
}

std::string notice_line(const net::NetNotice& notice) {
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
    case Kind::key_dropped:
      return "the host did not play a key of this player's: " + notice.reason;
  }
  return {};
}

std::string host_summary(const net::HostCounts& c) {
  return players(c.joined) + " joined; messages dropped: " + fault_counts(c.dropped, true) +
         "; refused: " + std::to_string(c.wrong_code) + " wrong code, " +
         std::to_string(c.no_hello) + " no hello in time, " + std::to_string(c.bad_hello) +
         " no hello first, " + std::to_string(c.foreign_page) + " foreign page, " +
         std::to_string(c.foreign_host) + " foreign host, " + std::to_string(c.full) + " full, " +
         std::to_string(c.bad_requests) + " bad request";
}

}  // namespace td
