// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/table.hpp"

#include <boost/asio/post.hpp>

#include "net/player_session.hpp"
#include "net/seat_token.hpp"
#include "platform/blocked_time.hpp"
#include "platform/key_script.hpp"

namespace td::net {

Table::Table(boost::asio::io_context& io, const TableSettings& settings, KeyBook book, Ended ended)
    : network_(std::make_unique<GameHost::Network>(io)),
      book_(std::move(book)),
      ended_(std::move(ended)),
      last_key_(Clock::now()),
      clock_(settings.clock),
      last_seen_(settings.last_seen.value_or(clock_())) {
  GameHost::Network& net = *network_;
  net.code = settings.code;
  net.players_wanted = settings.players;
  net.most_players = settings.most_players;
  net.most_watchers = settings.most_watchers;
  net.timings = settings.timings;
  net.admission = Admission(settings.connections);
  net.code_tries = CodeTries(settings.code_tries);
  net.mail.change([&settings](auto&, HostShared& shared) { shared.history = settings.history; });
  for (const KeptSeat& kept : settings.seats) {
    if (kept.player <= 0 || net.seat_of(kept.player)) continue;
    Seat& seat = net.new_seat(kept.player, kept_seat_digest(kept.token_digest));
    net.next_player = std::max(net.next_player, kept.player + 1);
    // Its player joined before the server started again, and comes back.
    seat.taken = true;
    seat.away = true;
    for (const Entry& entry : settings.history) {
      if (entry.player == kept.player) ++seat.keys_queued;
    }
    // The keys it numbered before are not taken again, nor awaited.
    if (const auto last = settings.last_numbers.find(kept.player);
        last != settings.last_numbers.end()) {
      seat.next_number = last->second + 1;
    }
    seat.held.expires_after(net.timings.seat);
    seat.held.async_wait([&net, &seat](boost::system::error_code error) {
      if (error || seat.connected || net.shutting_down) return;
      net.release(seat, NetNotice::Kind::seat_given_up);
    });
  }
  const int joined = static_cast<int>(net.seats.size());
  net.mail.change([joined](auto&, HostShared& shared) {
    shared.counts.joined = joined;
    shared.players_away = joined;
  });
  // A key that comes, a player who joins or is done: looked at on the loop,
  // after the session that told it has done with it.
  net.mail.set_waker([this, &io] { boost::asio::post(io, [this] { stamp_waiting(); }); });
}

Table::~Table() { network_->mail.set_waker(nullptr); }

int Table::players_here() const {
  return network_->mail.look(
      [](const auto&, const HostShared& shared) { return shared.players_here; });
}

int Table::players_away() const {
  return network_->mail.look(
      [](const auto&, const HostShared& shared) { return shared.players_away; });
}

int Table::watchers() const {
  return network_->mail.look([](const auto&, const HostShared& shared) { return shared.watchers; });
}

std::size_t Table::keys() const {
  return network_->mail.look(
      [](const auto&, const HostShared& shared) { return shared.history.size(); });
}

bool Table::ended() const {
  return network_->mail.look([](const auto&, const HostShared& shared) { return shared.finished; });
}

HostCounts Table::counts() const {
  return network_->mail.look([](const auto&, const HostShared& shared) { return shared.counts; });
}

std::string Table::key_script() const {
  return network_->mail.look([](const auto&, const HostShared& shared) {
    std::string script;
    for (const Entry& entry : shared.history) script += entry.token + '\n';
    return script;
  });
}

std::chrono::system_clock::time_point Table::last_seen() {
  if (players_here() + watchers() > 0) last_seen_ = clock_();
  return last_seen_;
}

void Table::shut() {
  GameHost::Network& net = *network_;
  net.shutting_down = true;
  for (const auto& seat : net.seats) seat->held.cancel();
  for (const auto& weak : net.players) {
    if (const auto player = weak.lock()) player->shut();
  }
}

// How a key is stamped. A host stamps each key with the polls its game
// made while it waited: a millisecond of waiting is a poll. No game runs
// here, so the table stamps what a playing machine would have counted: one
// poll for every whole millisecond since the table's previous key (since
// it opened, for the first). The typist's own count could not be trusted
// (any number, chosen to steer the chance counters) and would differ from
// machine to machine; the time between keys is the server's alone. Every
// machine at the table plays the stamped keys and nothing else, so every
// machine steps its chance counters by the same polls and plays the same
// game, whatever its own clock says.
void Table::stamp_waiting() {
  GameHost::Network& net = *network_;
  bool stamped = false;
  while (const std::optional<PlayerKey> key = net.mail.take()) {
    const Clock::time_point now = Clock::now();
    const std::uint64_t polls = BlockedTime(last_key_).polls(now);
    last_key_ = now;
    last_seen_ = clock_();
    const Entry entry{key->key.second ? format_key_event(polls, key->key.first, *key->key.second)
                                      : format_key_event(polls, key->key.first),
                      key->player};
    if (book_) book_(*this, entry, key->number);
    net.mail.change([&entry](auto&, HostShared& shared) { shared.history.push_back(entry); });
    stamped = true;
  }
  if (stamped) net.flush_all();
  if (players_here() + watchers() > 0) last_seen_ = clock_();
  end_when_done();
}

// As a headless host's game ends once its players have joined and every
// one has run out of keys, so does a table's.
void Table::end_when_done() {
  GameHost::Network& net = *network_;
  const bool over = net.mail.change([&net](const auto& keys, HostShared& shared) {
    if (shared.finished || !keys.empty()) return false;
    if (shared.counts.joined < net.players_wanted) return false;
    if (shared.players_done != shared.players_here + shared.players_away) return false;
    shared.finished = true;
    return true;
  });
  if (!over || ended_told_) return;
  ended_told_ = true;
  for (const auto& weak : net.players) {
    if (const auto player = weak.lock()) player->finish("end");
  }
  if (ended_) ended_(*this);
}

}  // namespace td::net
