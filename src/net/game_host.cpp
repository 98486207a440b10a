// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/game_host.hpp"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <future>

#include "net/game_socket.hpp"
#include "net/host_network.hpp"
#include "net/join_code.hpp"
#include "net/machine_addresses.hpp"
#include "net/player_session.hpp"
#include "net/seat_token.hpp"
#include "net/site_session.hpp"
#include "net/tls_context.hpp"
#include "platform/program_thread.hpp"

namespace td::net {
namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

// Tries the resolved endpoints in turn and keeps the first that can be opened, bound and listened
// on. The endpoint returned is read back from the socket, so a requested port 0 comes back as the
// port the system chose.
tcp::endpoint listen_on(asio::io_context& io, tcp::acceptor& acceptor, const NetAddress& address) {
  tcp::resolver resolver(io);
  boost::system::error_code error;
  const auto found =
      resolver.resolve(address.host, std::to_string(address.port),
                       tcp::resolver::passive | tcp::resolver::numeric_service, error);
  if (error || found.empty()) {
    throw NetError({NetFailure::Kind::unknown_name, address.text(), error.message()});
  }
  for (const auto& entry : found) {
    const tcp::endpoint endpoint = entry.endpoint();
    error.clear();
    acceptor.open(endpoint.protocol(), error);
    // Each step runs only if the one before it succeeded, so error keeps the first failure of this
    // endpoint. The address reuse option must be set before the bind to have an effect on it.
    if (!error) acceptor.set_option(asio::socket_base::reuse_address(true), error);
    if (!error) acceptor.bind(endpoint, error);
    if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (!error) return acceptor.local_endpoint();
    // The acceptor must be closed before the next endpoint can open it. The close gets its own
    // error variable, since the failure in error is what the throw after the loop reports.
    boost::system::error_code ignored;
    acceptor.close(ignored);
  }
  throw NetError({listen_failure(error), address.text(), error.message()});
}

// Compares with the portable conditions of std::errc, which match the differing system codes of
// each platform. What fits none of them becomes the general cannot_listen.
NetFailure::Kind listen_failure(const std::error_code& error) {
  if (error == std::errc::address_not_available) return NetFailure::Kind::not_this_machine;
  if (error == std::errc::address_in_use) return NetFailure::Kind::port_in_use;
  if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) {
    return NetFailure::Kind::no_permission;
  }
  return NetFailure::Kind::cannot_listen;
}

// An IPv6 host is put in brackets so that its own colons are not confused with the one before the
// port, as in "[::1]:5000".
std::string peer_of(const tcp::socket& socket) {
  boost::system::error_code error;
  const tcp::endpoint peer = socket.remote_endpoint(error);
  if (error) return "an unknown address";
  const std::string host = peer.address().to_string();
  return (peer.address().is_v6() ? "[" + host + "]" : host) + ":" + std::to_string(peer.port());
}

std::optional<std::string> counted_peer(const tcp::socket& socket) {
  boost::system::error_code error;
  const tcp::endpoint peer = socket.remote_endpoint(error);
  if (error) return std::nullopt;
  return counted_address(peer.address().to_string());
}

// Each completed accept starts the next, so one is pending at a time. A failed accept does not
// break the chain; a cancelled one or a shutdown ends it.
void GameHost::Network::accept() {
  acceptor.async_accept([this](beast::error_code error, tcp::socket socket) {
    if (error == asio::error::operation_aborted || shutting_down) return;
    if (!error) admit(std::move(socket));
    accept();
  });
}

GameStream GameHost::Network::stream_of(tcp::socket socket) {
  beast::tcp_stream plain(std::move(socket));
  if (tls) return GameStream(std::move(plain), *tls);
  return GameStream(std::move(plain));
}

// Runs for each accepted socket: the admission decides first, and a refused socket is closed
// before any stream or session is made for it.
void GameHost::Network::admit(tcp::socket socket) {
  const std::optional<std::string> from = counted_peer(socket);
  if (!from) return;  // gone already
  using Kind = Admission::Verdict::Kind;
  // The open count is made of seated players and waiting connections, which is what the overall
  // connection limit is compared with.
  const Admission::Verdict verdict =
      admission.arrive(*from, seated + admission.waiting(), Admission::Clock::now());
  if (verdict.kind != Kind::taken) {
    count([kind = verdict.kind](HostCounts& c) {
      ++(kind == Kind::too_often      ? c.too_often
         : kind == Kind::address_full ? c.address_full
                                      : c.full);
    });
    if (router) {
      router->refused(*from, verdict.kind == Kind::too_often      ? "arrivals"
                             : verdict.kind == Kind::address_full ? "waiting-per-address"
                                                                  : "connections");
    }
    boost::system::error_code ignored;
    socket.close(ignored);
    return;
  }
  // The admission has already struck this ticket from its own count; here the connection itself is
  // closed, before the newcomer's session starts.
  if (verdict.give_up) give_up(*verdict.give_up);
  send_at_once(socket);
  auto session = std::make_shared<SiteSession>(*this, stream_of(std::move(socket)), verdict.ticket);
  // The list gets a weak pointer, so it can reach the session at shutdown without keeping it
  // alive.
  keep_open(session);
  session->start();
}

void GameHost::Network::give_up(Admission::Ticket ticket) {
  count([](HostCounts& c) { ++c.given_up; });
  const auto found = waiting.find(ticket);
  if (found == waiting.end()) return;
  // The connection is locked before the erase, which makes found invalid. An empty result means
  // that the session has already ended by itself.
  const std::shared_ptr<HostConnection> connection = found->second.lock();
  waiting.erase(found);
  if (connection) connection->shut();
}

void GameHost::Network::flush_all() {
  for (const auto& weak : players) {
    if (const auto player = weak.lock()) player->flush();
  }
  std::erase_if(players, [](const std::weak_ptr<PlayerSession>& weak) { return weak.expired(); });
}

void GameHost::Network::keep_open(std::weak_ptr<HostConnection> connection) {
  // Expired entries are removed at each addition, so the list does not grow with every connection
  // there has ever been.
  std::erase_if(open, [](const std::weak_ptr<HostConnection>& weak) { return weak.expired(); });
  open.push_back(std::move(connection));
}

void GameHost::Network::shut_down() {
  // Set before anything is closed, so that handlers which run as a result see it and neither
  // accept again nor give up a seat.
  shutting_down = true;
  beast::error_code ignored;
  acceptor.close(ignored);
  for (const auto& seat : seats) seat->held.cancel();
  // Shutting one may end another (an upgrade's first session): a copy.
  const std::vector<std::weak_ptr<HostConnection>> all = open;
  for (const auto& weak : all) {
    if (const auto connection = weak.lock()) connection->shut();
  }
}

void GameHost::Network::note(const NetNotice& what) {
  std::function<void(const NetNotice&)> show;
  {
    // The callback is copied under the lock and called after it is released, so it may itself call
    // on_notice without waiting on this mutex.
    std::lock_guard lock(notice_mutex);
    show = notice;
  }
  if (show) show(what);
}

Seat* GameHost::Network::seat_of(int player) {
  for (const auto& seat : seats) {
    if (seat->player == player) return seat.get();
  }
  return nullptr;
}

Seat& GameHost::Network::new_seat(int player, std::string token_digest) {
  // The seat lives behind a unique_ptr, so its address stays the same as the list grows. The
  // returned reference and the timer handlers that capture the seat depend on that.
  auto& seat = *seats.emplace_back(std::make_unique<Seat>(io));
  seat.player = player;
  seat.token_digest = std::move(token_digest);
  // Recording the seat and telling the book happen under one lock, the same that keep_seats_with
  // takes, so a book set at that moment gets the seat once. The callback runs with the lock held.
  std::lock_guard lock(seat_book_mutex);
  seats_made.push_back({seat.player, seat.token_digest});
  if (seat_book) seat_book(seats_made.back());
  return seat;
}

// Turns a connected player into an away one and starts the seat's timer. The seat is released if
// the time runs out before the player is connected again.
void GameHost::Network::hold(Seat& seat) {
  seat.connected = false;
  seat.away = true;
  // Both counts move in one change, so their sum, which wait_for_key compares with the players
  // done, never appears one short.
  mail.change([](auto&, HostShared& shared) {
    --shared.players_here;
    ++shared.players_away;
  });
  NetNotice away;
  away.kind = NetNotice::Kind::player_away;
  away.player = seat.player;
  away.seat_time = timings.seat;
  note(away);
  seat.held.expires_after(timings.seat);
  seat.held.async_wait([this, &seat](beast::error_code error) {
    // A cancelled timer arrives with an error. The connected flag covers the other case, a timer
    // that had already run out and whose handler was queued when the player came back.
    if (error || seat.connected || shutting_down) return;
    release(seat, NetNotice::Kind::seat_given_up);
  });
  mail.wake();
}

void GameHost::Network::release(Seat& seat, NetNotice::Kind why) {
  // A second release does nothing, so no count is lowered twice for one seat.
  if (seat.released) return;
  seat.released = true;
  // The flags are copied before they are cleared, because the counts below must drop by what the
  // seat was until now.
  const bool away = seat.away;
  const bool connected = seat.connected;
  const bool done = seat.done;
  seat.away = false;
  seat.connected = false;
  seat.held.cancel();
  mail.change([away, connected, done](auto&, HostShared& shared) {
    if (away) --shared.players_away;
    if (connected) --shared.players_here;
    // A player who was done leaves this count as well as the here or away count, or the two sides
    // compared in wait_for_key would no longer match.
    if (done) --shared.players_done;
  });
  if (why == NetNotice::Kind::seat_given_up) {
    NetNotice given_up;
    given_up.kind = why;
    given_up.player = seat.player;
    given_up.seat_time = timings.seat;
    note(given_up);
  }
  mail.wake();
}

// Sets everything up while no other thread runs on the network's state; the thread starts last. A
// failure to load the TLS files or to listen is thrown from here.
GameHost::GameHost(const HostSettings& settings)
    : code_(settings.code.value_or(make_join_code())), network_(std::make_unique<Network>()) {
  Network& net = *network_;
  net.code = code_;
  net.players_wanted = settings.players;
  net.timings = settings.timings;
  net.admission = Admission(settings.limits);
  net.code_tries = CodeTries(settings.code_tries);
  net.replayed = settings.replayed;
  net.typed = settings.typed;
  for (const KeptSeat& kept : settings.seats) {
    // Numbers of zero or less are skipped, as 0 stands for no player in the typist marks. Of two
    // entries for one player the first counts.
    if (kept.player <= 0 || net.seat_of(kept.player)) continue;
    Seat& seat = net.new_seat(kept.player, kept_seat_digest(kept.token_digest));
    // New players are numbered after the highest kept one: with seats 1 and 3 kept, the next is 4.
    net.next_player = std::max(net.next_player, kept.player + 1);
    // Kept for its player for the seat time; a headless host that has
    // its players does not wait for it.
    seat.held.expires_after(net.timings.seat);
    // The loop is not running yet, so this handler can run only once the network thread has
    // started. The seat is neither connected nor away, and its release therefore lowers neither of
    // those counts.
    seat.held.async_wait([&net, &seat](beast::error_code error) {
      if (error || seat.connected || net.shutting_down) return;
      net.release(seat, NetNotice::Kind::seat_given_up);
    });
    // Its keys of the game so far come again as the replay records them.
    for (const TypedKey& typed : settings.typed) {
      // Only keys inside the replayed part count, since those after it will not come again. If the
      // player's keys there are numbered up to 7, next_number becomes 8.
      if (typed.player != kept.player || typed.index >= settings.replayed) continue;
      ++seat.keys_queued;
      seat.next_number = std::max(seat.next_number, typed.number + 1);
    }
  }
  net.site = SiteFiles::load(settings.site);
  // An incomplete site does not stop the host; the reason is kept as a note.
  if (!net.site.complete()) site_note_ = net.site.why();
  // A certificate or key that will not do is told before anything listens.
  if (settings.tls) net.tls = host_tls(*settings.tls);
  secure_ = settings.tls.has_value();
  public_url_ = settings.public_url;
  const tcp::endpoint bound = listen_on(net.io, net.acceptor, settings.address);
  // Taken from the bound endpoint and not the settings, whose host may be a name and whose port
  // may be 0.
  net.address = NetAddress{bound.address().to_string(), bound.port()}.text();
  port_ = bound.port();
  on_every_address_ = bound.address().is_unspecified();
  join_addresses_ =
      join_addresses_for(bound.address().to_string(), bound.port(), machine_addresses());
  std::vector<std::string> names = settings.names.value_or(machine_names());
  names.push_back(bound.address().to_string());
  net.names = OwnNames(std::move(names), bound.port());
  if (public_url_) net.names.add_public(*public_url_);
  // The first accept is queued before the thread starts, because run returns at once when it has
  // nothing to wait for.
  net.accept();
  // A thread cannot be joined with a time limit, so the loop reports its end through this promise
  // and the destructor waits on the future. The promise is shared so that the thread's function
  // owns it too.
  const auto ran_out = std::make_shared<std::promise<void>>();
  net.loop_done = ran_out->get_future();
  net.thread = start_program_thread([&net, ran_out] {
    net.io.run();
    ran_out->set_value();
  });
}

// Every connection is closed and its handlers end on the network's thread,
// while everything they touch is still here; the loop then returns. Should
// a handler hang on (a peer that stalls a close), the loop is stopped after
// the finish time.
GameHost::~GameHost() {
  Network& net = *network_;
  // The players dropped now are not told of: the program has said its last.
  on_notice(nullptr);
  net.mail.set_waker(nullptr);
  // Posted so that the seats and connections are closed on the network's thread, where their
  // handlers run, and not beside them on this one.
  asio::post(net.io, [&net] { net.shut_down(); });
  if (net.loop_done.valid() &&
      net.loop_done.wait_for(net.timings.finish) == std::future_status::timeout) {
    // After a stop, run returns without waiting for the remaining handlers, so the join below can
    // finish.
    net.io.stop();
  }
  if (net.thread.joinable()) net.thread.join();
}

std::string GameHost::address() const { return network_->address; }

void GameHost::on_notice(std::function<void(const NetNotice&)> notice) {
  std::lock_guard lock(network_->notice_mutex);
  network_->notice = std::move(notice);
}

void GameHost::title_with(std::function<std::string(int)> title) { title_ = std::move(title); }

std::string GameHost::title(int players_here) const {
  return title_ ? title_(players_here) : std::string();
}

void GameHost::status_with(std::function<std::string(int)> status) { status_ = std::move(status); }

std::string GameHost::status(int players_here) const {
  return status_ ? status_(players_here) : std::string();
}

void GameHost::keep_seats_with(std::function<void(const KeptSeat&)> seat) {
  Network& net = *network_;
  // Held while the earlier seats are handed over, so a seat made meanwhile on the network's thread
  // waits its turn and is neither missed nor told twice.
  std::lock_guard lock(net.seat_book_mutex);
  net.seat_book = std::move(seat);
  if (!net.seat_book) return;
  for (const KeptSeat& made : net.seats_made) net.seat_book(made);
}

void GameHost::keep_typists_with(std::function<void(const TypedKey&)> typed) {
  typists_ = std::move(typed);
}

// Who typed the key is kept before the key is sent, so that a host that
// continues the game knows which keys were whose.
void GameHost::Broadcaster::record(std::string_view token) {
  Network& net = *host_.network_;
  // The history's size is the index that this key is about to get. The typist is whoever
  // set_typist named last.
  TypedKey typed = net.mail.look([](const std::deque<PlayerKey>&, const HostShared& shared) {
    return TypedKey{shared.history.size(), shared.typist, shared.typist_number};
  });
  // A replayed key has no typist now, so the name comes from the kept marks; without a mark it
  // stays 0, nobody. With 10 keys replayed, indexes 0 to 9 are looked up and index 10 is the first
  // live one.
  if (typed.index < net.replayed) {
    typed.player = 0;
    typed.number = 0;
    const auto mark = std::find_if(net.typed.begin(), net.typed.end(),
                                   [&typed](const TypedKey& t) { return t.index == typed.index; });
    if (mark != net.typed.end()) typed = *mark;
  }
  if (typed.player != 0 && host_.typists_) host_.typists_(typed);
  // The key joins the history and the typist is cleared in one change, so the next key is not put
  // down to the same player unless set_typist names them again.
  net.mail.change([token, &typed](auto&, HostShared& shared) {
    shared.history.push_back({std::string(token), typed.player});
    shared.typist = 0;
    shared.typist_number = 0;
  });
  // The list of players is used on the network's thread, so the sending is posted there and this
  // call returns without waiting for it.
  asio::post(net.io, [&net] { net.flush_all(); });
}

void GameHost::set_waker(std::function<void()> waker) {
  network_->mail.set_waker(std::move(waker));
}

std::optional<PlayerKey> GameHost::take_key() { return network_->mail.take(); }

// The end condition needs all the wanted players to have joined and everyone here or away to be
// done. With two joined, one done and one away, 1 is not 2 and the wait goes on; once the away
// seat is released, 1 equals 1.
bool GameHost::wait_for_key() {
  const int wanted = network_->players_wanted;
  // A player who is away may come back and type more.
  return network_->mail.wait([wanted](const HostShared& shared) {
    return shared.counts.joined >= wanted &&
           shared.players_done == shared.players_here + shared.players_away;
  });
}

void GameHost::set_typist(int player, std::uint64_t number) {
  network_->mail.change([player, number](auto&, HostShared& shared) {
    shared.typist = player;
    shared.typist_number = number;
  });
}

int GameHost::players_here() const {
  return network_->mail.look(
      [](const std::deque<PlayerKey>&, const HostShared& shared) { return shared.players_here; });
}

int GameHost::players_away() const {
  return network_->mail.look(
      [](const std::deque<PlayerKey>&, const HostShared& shared) { return shared.players_away; });
}

void GameHost::finish(bool keys_ran_out, const std::string& reason) {
  Network& net = *network_;
  // The flag is tested and set in one change, so of several calls, even from different threads,
  // one alone goes on to close the game.
  const bool first = net.mail.change([](auto&, HostShared& shared) {
    if (shared.finished) return false;
    shared.finished = true;
    return true;
  });
  if (!first) return;
  net.mail.set_waker(nullptr);
  // The reason is sent only when the game ends for something other than the keys running out.
  const std::string last_word = keys_ran_out ? std::string("end") : "bye " + reason;
  // Takes its own copy of the last word, since the wait below may time out and finish return
  // before this handler has run.
  asio::post(net.io, [&net, last_word] {
    beast::error_code ignored;
    net.acceptor.close(ignored);
    for (const auto& weak : net.players) {
      if (const auto player = weak.lock()) player->finish(last_word);
    }
  });
  // Every player's last messages go out, or the host stops waiting for them.
  net.mail.wait_until(KeyMailbox<PlayerKey, HostShared>::Clock::now() + net.timings.finish,
                      [](const HostShared& shared) { return shared.players_here == 0; });
}

HostCounts GameHost::counts() const {
  return network_->mail.look(
      [](const std::deque<PlayerKey>&, const HostShared& shared) { return shared.counts; });
}

}  // namespace td::net
