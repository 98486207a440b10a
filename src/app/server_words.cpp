// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/server_words.hpp"

#include <csignal>
#include <cstring>

#include "platform/message_text.hpp"

namespace td {

std::string serving_line(const net::TableServer& server, const std::filesystem::path& state) {
  const std::size_t resumed = server.tables_resumed();
  return "serving tables at " + server.address() + ", kept in " + shown_text(state.string()) +
         (resumed == 0 ? std::string()
                       : "; " + std::to_string(resumed) + (resumed == 1 ? " table" : " tables") +
                             " resumed");
}

std::string server_notice_line(const net::ServerNotice& notice) {
  using Kind = net::ServerNotice::Kind;
  const std::string table = "table " + notice.code;
  switch (notice.kind) {
    case Kind::table_opened:
      return table + " opened by " + shown_text(notice.address);
    case Kind::table_resumed:
      return table + " resumed";
    case Kind::table_ended:
      return table + " ended: its players are done";
    case Kind::table_closed:
      return table + " closed: nobody has been at it for the idle time";
    case Kind::table_made_room:
      return table + " closed: its game had ended, and a new table needed its room";
    case Kind::refused:
      return "refused a connection from " + shown_text(notice.address) + ": limit " + notice.limit;
    case Kind::history_failed:
      return table + ": cannot write its history (" + shown_text(notice.reason) + ")";
  }
  return table;
}

std::string server_stopped_line(int signal_number) {
  const char* name = sigabbrev_np(signal_number);
  return std::string("stopped by SIG") + (name ? name : "?") + "; every table's history is synced";
}

}  // namespace td
