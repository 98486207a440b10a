// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/playing_together.hpp"

#include <unistd.h>

#include <chrono>

#include "app/standard_error.hpp"
#include "app/together_words.hpp"
#include "core/keys.hpp"
#include "net/join_code.hpp"
#include "net/net_protocol.hpp"
#include "net/table_path.hpp"
#include "platform/message_text.hpp"

#ifndef TD_WEB_SITE_DIR
// Used when the build does not define it. It is a relative path, so it is looked up from the
// working directory.
#define TD_WEB_SITE_DIR "build-web/site"
#endif
#ifndef TD_INSTALLED_SITE
// Relative to the folder of the program, not to the working directory; served_site joins the two.
#define TD_INSTALLED_SITE "../share/tickertape-duel/site"
#endif

namespace td {
// Lines go out at once when the frontend is headless or SDL, or when standard error is no
// terminal. Otherwise a line could land in the middle of the game's screen on the same terminal,
// so post keeps it for kept().
NoticeBoard::NoticeBoard(const Options& options)
    : live_(options.frontend == Frontend::headless || options.frontend == Frontend::sdl ||
            ::isatty(STDERR_FILENO) == 0) {}

// The last line is remembered in both cases, as the host's status shows it through last(). The
// lock is held while the line is said too, so lines posted from several threads come out one after
// the other.
void NoticeBoard::post(const std::string& line) {
  std::lock_guard lock(mutex_);
  last_ = line;
  if (live_) {
    say(line);
  } else {
    kept_.push_back(line);
  }
}

// Hands the lines over and leaves the list empty, so a second call gives only what was posted
// since.
std::vector<std::string> NoticeBoard::kept() {
  std::lock_guard lock(mutex_);
  return std::move(kept_);
}

std::string NoticeBoard::last() {
  std::lock_guard lock(mutex_);
  return last_;
}

// A chosen folder is taken as it is, without a look at whether it exists. Next comes the installed
// site, if it is a directory: with the default path, a program in /usr/bin leads to
// /usr/share/tickertape-duel/site. The build's site is the last resort. The error argument makes a
// failed look count as "no directory" instead of throwing.
std::filesystem::path served_site(const std::optional<std::string>& chosen,
                                  const std::filesystem::path& program) {
  if (chosen) return *chosen;
  std::error_code error;
  const std::filesystem::path installed =
      (program.parent_path() / TD_INSTALLED_SITE).lexically_normal();
  if (!program.empty() && std::filesystem::is_directory(installed, error)) return installed;
  return TD_WEB_SITE_DIR;
}

namespace {

// A continued game's seats and who typed its keys, for its players to
// come back to.
void keep_seats_of(const FoundGame& continued, net::HostSettings& settings) {
  for (const HostedSeat& seat : continued.seats)
    settings.seats.push_back({seat.player, seat.token_digest});
  settings.replayed = whole_keys_in(continued.keys);
  // An entry at or past the count of whole keys belongs to no key that is replayed, so it is
  // dropped: with replayed = 10, the last index kept is 9.
  for (const TypedAtSeat& typed : continued.typed) {
    if (typed.index < settings.replayed) {
      settings.typed.push_back({typed.index, typed.player, typed.number});
    }
  }
}

}  // namespace

// Needs options.host to be set. The callbacks refer to notices, which therefore has to outlive the
// host. A host that cannot start is reported as a UsageError.
std::unique_ptr<net::GameHost> start_hosting(const Options& options, NoticeBoard& notices,
                                             const FoundGame* continued) {
  net::HostSettings settings;
  // A code given in the options goes before the continued game's own.
  if (options.code) {
    settings.code = net::chosen_join_code(*options.code);
  } else if (continued && continued->join_code) {
    settings.code = net::chosen_join_code(*continued->join_code);
  }
  // With the code the game was hosted with, its players come back to it.
  if (continued && settings.code && continued->join_code &&
      net::join_code_matches(*settings.code, *continued->join_code)) {
    keep_seats_of(*continued, settings);
  }
  settings.address = net::parse_host_address(*options.host);
  if (options.tls_cert && options.tls_key)
    settings.tls = net::TlsFiles{*options.tls_cert, *options.tls_key};
  if (options.public_url) {
    settings.public_url = net::parse_public_url(*options.public_url);
    // Behind a proxy the host listens on this machine alone: what comes
    // from this machine comes through the proxy, for everyone.
    settings.limits.proxies = {net::counted_address("127.0.0.1"), net::counted_address("::1")};
  }
  // When the link cannot be read, the path comes back empty instead of an exception, and
  // served_site then passes over the installed site.
  std::error_code no_program;
  settings.site =
      served_site(options.site, std::filesystem::read_symlink("/proc/self/exe", no_program));
  settings.players = options.players;
  if (options.seat_time) settings.timings.seat = std::chrono::minutes(*options.seat_time);
  std::unique_ptr<net::GameHost> host;
  try {
    host = std::make_unique<net::GameHost>(settings);
  } catch (const net::NetError& error) {
    throw UsageError(failure_line(error.failure()));
  }
  // Refers to the host itself, not to the unique_ptr, so the callbacks stay good when the pointer
  // is moved out to the caller.
  net::GameHost& shown = *host;
  host->title_with([&shown](int players_here) { return hosting_title(shown, players_here); });
  host->status_with([&shown, &notices](int players_here) {
    return hosting_status(shown, players_here, shown.players_away(), notices.last());
  });
  host->on_notice([&notices](const net::NetNotice& notice) { notices.post(notice_line(notice)); });
  // Only now, with the notices heard, are the players told where to join:
  // one who joins at once is announced too.
  say(hosting_line(*host));
  if (!host->site_note().empty()) say("browsers cannot join: " + host->site_note());
  return host;
}

namespace {

// Opens a table of a new code, left in settings: the server refuses a code
// it has already, and another is chosen; a few tries, since a taken code
// is one in 2^40.
std::unique_ptr<net::JoinedGame> open_table(net::JoinSettings& settings, int players) {
  // The loop ends only by return or throw. A taken table leads to a new code up to the eighth try,
  // whose error is passed on; any other error is passed on at once.
  constexpr int tries = 8;
  for (int tried = 1;; ++tried) {
    settings.code = net::make_join_code();
    settings.path = net::table_request_path(settings.code, net::TableRequest::What::play) +
                    "?open=" + std::to_string(players);
    try {
      auto joined = std::make_unique<net::JoinedGame>(settings);
      // Said only once the table is open, so no code that was refused is ever shown.
      say("table " + settings.code);
      return joined;
    } catch (const net::NetError& error) {
      if (error.failure().kind != net::NetFailure::Kind::table_taken || tried == tries) throw;
    }
  }
}

}  // namespace

// Needs options.join to be set, and notices to outlive the joined game. Connection errors end as a
// UsageError, as in start_hosting.
std::unique_ptr<net::JoinedGame> join_game(const Options& options, NoticeBoard& notices) {
  net::JoinSettings settings;
  const net::JoinAddress target = net::parse_join_target(*options.join);
  settings.host = target.host;
  settings.secure = target.secure;
  if (options.tls_ca) settings.trusted = *options.tls_ca;
  // The table "new" opens one under a fresh code; any other value is the code of a table to play
  // at or watch. Without a table, the code option alone goes into the settings and the path keeps
  // its default.
  const bool opening = options.table && *options.table == "new";
  if (options.table && !opening) {
    settings.code = *net::chosen_join_code(*options.table);
    settings.watching = options.watch_game.has_value();
    settings.path =
        net::table_request_path(settings.code, settings.watching ? net::TableRequest::What::watch
                                                                 : net::TableRequest::What::play);
  } else if (options.code) {
    settings.code = *options.code;
  }
  say((opening             ? "opening a table at "
       : settings.watching ? "watching the table at "
                           : "joining the game at ") +
      target.text() + "...");
  std::unique_ptr<net::JoinedGame> joined;
  try {
    // open_table leaves the code it settled on in settings, which is read below for the titles and
    // notices.
    joined = opening ? open_table(settings, options.players)
                     : std::make_unique<net::JoinedGame>(settings);
  } catch (const net::NetError& error) {
    throw UsageError(failure_line(error.failure()));
  }
  const std::size_t keys = joined->history().size();
  say("joined; " +
      (keys == 0 ? std::string("the game starts now")
                 : "catching up with the game so far (" + std::to_string(keys) + " key bytes)"));
  const std::string address = joined->address();
  // At a table server, what the player comes back to is the table.
  const std::string table = options.table ? settings.code : std::string();
  // The address and table are captured by value, since the callbacks are called after this
  // function's own variables are gone.
  joined->title_with([address, table](const net::JoinState& state) {
    return joined_title(address, state, table);
  });
  joined->status_with([table](const net::JoinState& state) { return joined_status(state, table); });
  joined->on_notice([&notices, table](const net::NetNotice& notice) {
    notices.post(notice_line(notice, table));
  });
  return joined;
}

// Gives the lines to show at the end and, where the ending counts as a failure, the exit status.
// The order of the tests decides: left comes first, then keys.left_here(), and only then the
// ending itself.
JoinedEnding joined_ending(const net::JoinedGame& joined, const net::JoinedKeys& keys, bool left) {
  using Ending = net::JoinedGame::Ending;
  const Ending ending = joined.ending();
  const std::string reason = joined.ending_reason();
  // Without left, the one ending worth a line is that the host's keys ran out; the rest give an
  // empty result.
  if (!left) {
    if (ending == Ending::keys_ran_out)
      return {{"the host's keys have run out: the game ends here"}, std::nullopt};
    return {};
  }
  if (!keys.left_here()) return {{"the game has ended for everyone"}, std::nullopt};
  // A host that leaves is a normal ending without a status, unlike the lost connection, the giving
  // up and the refused seat below, which carry failure_status.
  if (ending == Ending::host_left) {
    return {{"the host has left the game" + (reason.empty() ? std::string() : " (" + reason + ")")},
            std::nullopt};
  }
  if (ending == Ending::lost) {
    const std::string why = reason.empty() ? "the host closed the connection" : reason;
    return {{"lost the connection to the host (" + why + ")"}, failure_status};
  }
  if (ending == Ending::gave_up) {
    return {{"the host did not come back within the seat time: this player gives up" +
             (reason.empty() ? std::string() : " (" + shown_text(reason) + ")")},
            failure_status};
  }
  if (ending == Ending::refused) {
    return {{"the host would not give this player its seat back: " + shown_text(reason)},
            failure_status};
  }
  // Any other ending has nothing to explain: no lines and no status.
  return {};
}

}  // namespace td
