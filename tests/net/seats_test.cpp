// SPDX-License-Identifier: GPL-3.0-or-later
// A player's seat, inside the test with short timings: kept while its
// connection is lost, claimed again only with its secret token and with
// keys that begin the host's, given up when the seat time runs out; and a
// joined player that comes back by itself to a host that went and was
// continued, the keys typed meanwhile played once and in order.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "core/keys.hpp"
#include "net/game_host.hpp"
#include "net/joined_game.hpp"
#include "net/net_support.hpp"
#include "net/seat_token.hpp"
#include "support/link_proxy.hpp"
#include "support/wait_until.hpp"

namespace td::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
// A test that goes wrong fails within this time instead of hanging.
constexpr auto deadline = 60s;

net::HostSettings quick_host(const TempDir& dir) {
  net::HostSettings settings;
  settings.address = {"127.0.0.1", 0};
  settings.site = dir.path() / "no-site";
  settings.timings.hello = 2000ms;
  settings.timings.refusal = 20ms;
  settings.timings.finish = 2000ms;
  return settings;
}

// The host's notices, to wait on.
class Notices {
 public:
  explicit Notices(net::GameHost& host) {
    host.on_notice([this](const net::NetNotice& notice) {
      std::lock_guard lock(mutex_);
      kinds_.push_back(notice.kind);
      changed_.notify_all();
    });
  }
  bool wait_for(net::NetNotice::Kind kind) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, deadline, [&] {
      return std::find(kinds_.begin(), kinds_.end(), kind) != kinds_.end();
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<net::NetNotice::Kind> kinds_;
};

// "welcome H SEAT TOKEN NEXT PENDING", read back.
net::HostMessage welcome_of(const std::string& text) {
  const net::HostMessage welcome = net::parse_host_message(text);
  EXPECT_EQ(welcome.kind, net::HostMessage::Kind::welcome) << text;
  return welcome;
}

std::string claim(const std::string& code, const net::HostMessage& welcome,
                  const std::vector<std::string>& keys, const std::string& token = {}) {
  net::KeyDigest digest;
  for (const std::string& key : keys) digest.add(key);
  return net::back_message(
      code, {welcome.seat, token.empty() ? welcome.token : token, keys.size(), digest.value()});
}

TEST(Seats, APlayerComesBackWithItsTokenAndIsSentOnlyTheKeysItLacks) {
  TempDir dir;
  net::GameHost host(quick_host(dir));
  Notices notices(host);
  const std::string address = "127.0.0.1:" + std::to_string(host.port());
  RawPlayer ann(address);
  const net::HostMessage welcome = welcome_of(ann.hello(host.code()));
  EXPECT_EQ(welcome.seat, 1);
  EXPECT_EQ(welcome.token.size(), 32u);
  EXPECT_EQ(welcome.next, 1u);
  host.broadcaster().record("5:x");
  EXPECT_EQ(ann.read(), "keys\n5:x");
  ann.cut();
  ASSERT_TRUE(notices.wait_for(net::NetNotice::Kind::player_away));
  EXPECT_EQ(host.players_away(), 1);
  host.broadcaster().record("3:y");

  // Every claim but the true one is refused, and the seat stays kept.
  struct Refusal {
    const char* what;
    std::string message;
    const char* answer;
  };
  const std::string other_token(32, '7');
  const Refusal refusals[] = {
      {"a wrong token", claim(host.code(), welcome, {"5:x"}, other_token),
       "refused no game here takes that code"},
      {"a wrong code", claim("ABCD-EFGH", welcome, {"5:x"}),
       "refused no game here takes that code"},
      {"keys the host never sent", claim(host.code(), welcome, {"5:x", "3:y", "1:z"}),
       "refused this player has 3 keys of the game and the host only 2: it cannot play on here"},
      {"another game", claim(host.code(), welcome, {"5:q"}),
       "refused this player's game is not the one this host plays"},
  };
  for (const Refusal& refusal : refusals) {
    RawPlayer someone(address);
    someone.send(refusal.message);
    EXPECT_EQ(someone.read(), refusal.answer) << refusal.what;
  }
  EXPECT_EQ(host.counts().wrong_code, 2);
  EXPECT_EQ(host.players_away(), 1);

  RawPlayer ann_again(address);
  ann_again.send(claim(host.code(), welcome, {"5:x"}));
  const net::HostMessage back = welcome_of(ann_again.read().value_or(""));
  EXPECT_EQ(back.seat, 1);
  EXPECT_EQ(back.token, welcome.token);
  EXPECT_EQ(back.history, 0u);
  EXPECT_EQ(ann_again.read(), "keys\n3:y");
  ASSERT_TRUE(notices.wait_for(net::NetNotice::Kind::player_back));
  EXPECT_EQ(host.players_away(), 0);
  EXPECT_EQ(host.players_here(), 1);
  EXPECT_EQ(host.counts().rejoined, 1);
  EXPECT_EQ(host.counts().joined, 1);
}

TEST(Seats, ASeatNotClaimedWithinTheSeatTimeIsGivenUp) {
  TempDir dir;
  net::HostSettings settings = quick_host(dir);
  settings.timings.seat = 100ms;
  net::GameHost host(settings);
  Notices notices(host);
  const std::string address = "127.0.0.1:" + std::to_string(host.port());
  RawPlayer ann(address);
  const net::HostMessage welcome = welcome_of(ann.hello(host.code()));
  ann.cut();
  ASSERT_TRUE(notices.wait_for(net::NetNotice::Kind::seat_given_up));
  EXPECT_EQ(host.players_away(), 0);
  RawPlayer ann_again(address);
  ann_again.send(claim(host.code(), welcome, {}));
  EXPECT_EQ(ann_again.read(), "refused this player's seat has been given up");
}

TEST(Seats, APlayerWhoSaysGoodbyeLeavesItsSeat) {
  TempDir dir;
  net::GameHost host(quick_host(dir));
  Notices notices(host);
  RawPlayer ann("127.0.0.1:" + std::to_string(host.port()));
  welcome_of(ann.hello(host.code()));
  ann.leave();
  ASSERT_TRUE(notices.wait_for(net::NetNotice::Kind::player_left));
  EXPECT_EQ(host.players_away(), 0);
  EXPECT_EQ(host.players_here(), 0);
}

// A keyboard that the test types on; its key test sleeps until a key is
// typed or the layer above is woken, and it runs out when told.
class TestKeyboard : public Platform {
 public:
  void attach_pages(const VideoPages&) override {}
  void set_video_mode(std::uint8_t) override {}
  void show_page(int) override {}
  void ring_bell() override {}
  KeyTest test_for_key() override {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !keys_.empty() || woken_ || over_; });
    woken_ = false;
    if (!keys_.empty()) return {0, true};
    if (over_) throw ScriptEnded{};
    return {0, false};
  }
  std::uint8_t read_key_byte() override {
    std::lock_guard lock(mutex_);
    if (keys_.empty()) return 0;
    const std::uint8_t byte = keys_.front();
    keys_.pop_front();
    return byte;
  }
  void wake() override {
    std::lock_guard lock(mutex_);
    woken_ = true;
    changed_.notify_all();
  }
  void set_status(const std::string& line) override {
    std::lock_guard lock(mutex_);
    status_ = line;
    changed_.notify_all();
  }
  void type(std::uint8_t key) {
    std::lock_guard lock(mutex_);
    keys_.push_back(key);
    changed_.notify_all();
  }
  void run_out() {
    std::lock_guard lock(mutex_);
    over_ = true;
    changed_.notify_all();
  }
  // Waits until the line below the game is empty or not.
  bool wait_for_status(bool shown) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, deadline, [&] { return status_.empty() != shown; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::uint8_t> keys_;
  bool woken_ = false;
  bool over_ = false;
  std::string status_;
};

// The joined player's game: it plays every key it is given, until the
// game ends there.
class PlayerGame {
 public:
  explicit PlayerGame(net::JoinedGame& joined) : keys_(keyboard, joined) {
    thread_ = std::thread([this] { play(); });
  }
  ~PlayerGame() {
    if (thread_.joinable()) thread_.join();
  }
  std::string played() {
    if (thread_.joinable()) thread_.join();
    return played_;
  }
  // Waits until the game has played so many keys.
  bool wait_for_played(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, deadline, [&] { return played_.size() >= count; });
  }
  TestKeyboard keyboard;

 private:
  void play() {
    try {
      for (;;) {
        if (!keys_.test_for_key().key_waiting) continue;
        const std::uint8_t byte = keys_.read_key_byte();
        if (byte == key::ctrl_x) return;
        std::lock_guard lock(mutex_);
        played_ += static_cast<char>(byte);
        changed_.notify_all();
      }
    } catch (const ScriptEnded&) {
    }
  }
  net::JoinedKeys keys_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string played_;
  std::thread thread_;
};

// The host's game: it stamps its players' keys (with no polls) until it
// has played so many, or, with none given, until its players are done.
std::vector<std::string> host_plays(net::GameHost& host, std::optional<std::size_t> keys) {
  std::vector<std::string> played;
  while (!keys || played.size() < *keys) {
    if (!host.wait_for_key()) break;
    const auto key = host.take_key();
    if (!key) continue;
    host.set_typist(key->player, key->number);
    played.push_back("0:" + net::key_message_name(key->key).value_or("?"));
    host.broadcaster().record(played.back());
  }
  return played;
}

net::JoinTimings quick_join(std::chrono::milliseconds seat) {
  net::JoinTimings timings;
  timings.first_retry = 20ms;
  timings.most_retry = 100ms;
  timings.seat = seat;
  timings.join = 5000ms;
  return timings;
}

// A player joining the host on this machine's port, in clear.
net::JoinSettings joining(std::uint16_t port, const std::string& code,
                          const net::JoinTimings& timings) {
  net::JoinSettings settings;
  settings.host = {"127.0.0.1", port};
  settings.code = code;
  settings.timings = timings;
  return settings;
}

// The token is the player's secret: the host keeps its digest alone, and
// a host continuing a run written before that, which kept the token
// itself, still takes it.
TEST(Seats, AHostKeepsOnlyASeatsTokenDigestAndTakesTheTokenThatAnOlderRunKept) {
  TempDir dir;
  std::vector<net::KeptSeat> seats;
  net::HostMessage welcome;
  std::string code;
  std::uint16_t port = 0;
  {
    net::GameHost host(quick_host(dir));
    host.keep_seats_with([&seats](const net::KeptSeat& seat) { seats.push_back(seat); });
    port = host.port();
    code = host.code();
    RawPlayer ann("127.0.0.1:" + std::to_string(port));
    welcome = welcome_of(ann.hello(code));
  }
  ASSERT_EQ(seats.size(), 1u);
  EXPECT_EQ(seats[0].token_digest.find(welcome.token), std::string::npos);
  EXPECT_EQ(seats[0].token_digest, net::seat_token_digest(welcome.token));
  EXPECT_EQ(seats[0].token_digest.size(), 64u);

  struct Kept {
    const char* what;
    std::string token_digest;
  };
  for (const Kept& kept :
       {Kept{"the digest", seats[0].token_digest}, Kept{"an older run's token", welcome.token}}) {
    SCOPED_TRACE(kept.what);
    net::HostSettings continued = quick_host(dir);
    continued.address.port = port;
    continued.code = code;
    continued.seats = {{1, kept.token_digest}};
    net::GameHost host(continued);
    const std::string address = "127.0.0.1:" + std::to_string(port);
    RawPlayer stranger(address);
    stranger.send(claim(code, welcome, {}, std::string(32, '7')));
    EXPECT_EQ(stranger.read(), "refused no game here takes that code");
    RawPlayer ann(address);
    ann.send(claim(code, welcome, {}));
    const net::HostMessage back = welcome_of(ann.read().value_or(""));
    EXPECT_EQ(back.seat, 1);
    EXPECT_EQ(back.token, welcome.token);
  }
}

TEST(Seats, APlayerComesBackByItselfToAContinuedHostAndItsKeysArePlayedOnceInOrder) {
  TempDir dir;
  net::HostSettings first = quick_host(dir);
  std::vector<net::KeptSeat> seats;
  std::vector<net::TypedKey> typed;
  std::vector<std::string> keys_so_far;
  auto host = std::make_unique<net::GameHost>(first);
  host->keep_seats_with([&seats](const net::KeptSeat& seat) { seats.push_back(seat); });
  host->keep_typists_with([&typed](const net::TypedKey& key) { typed.push_back(key); });
  const std::uint16_t port = host->port();
  const std::string code = host->code();
  net::JoinedGame joined(joining(port, code, quick_join(60s)));
  joined.status_with([](const net::JoinState& state) { return state.away ? "away" : ""; });
  PlayerGame player(joined);
  player.keyboard.type('a');
  keys_so_far = host_plays(*host, 1);
  // The host goes without a word, as a killed one does.
  host.reset();
  ASSERT_TRUE(player.keyboard.wait_for_status(true)) << "no word of the lost connection";
  player.keyboard.type('b');
  player.keyboard.type('c');

  // Continued with the same code and seats: its replay stamps the game so
  // far again, then it plays on.
  net::HostSettings continued = quick_host(dir);
  continued.address.port = port;
  continued.code = code;
  continued.seats = seats;
  continued.typed = typed;
  continued.replayed = keys_so_far.size();
  host = std::make_unique<net::GameHost>(continued);
  for (const std::string& key : keys_so_far) host->broadcaster().record(key);
  const std::vector<std::string> more = host_plays(*host, 2);
  ASSERT_TRUE(player.keyboard.wait_for_status(false)) << "no word of the way back";
  player.keyboard.run_out();
  EXPECT_TRUE(host_plays(*host, std::nullopt).empty());
  host->finish(true, "");
  EXPECT_EQ(player.played(), "abc");
  EXPECT_EQ(keys_so_far, std::vector<std::string>{"0:a"});
  EXPECT_EQ(more, (std::vector<std::string>{"0:b", "0:c"}));
  ASSERT_EQ(seats.size(), 1u);
  EXPECT_EQ(joined.ending(), net::JoinedGame::Ending::keys_ran_out);
  EXPECT_EQ(host->counts().joined, 1);
}

TEST(Seats, APlayerComesBackByItselfAfterACutAndNoKeyIsLostOrPlayedTwice) {
  TempDir dir;
  // The host answers to the name its players reach it by: on 127.0.0.2
  // behind a link on 127.0.0.1 at the same port.
  net::HostSettings settings = quick_host(dir);
  settings.address = {"127.0.0.2", 0};
  // Long past the time the host would once have dropped the player.
  settings.timings.idle = 50ms;
  net::GameHost host(settings);
  LinkProxy link("127.0.0.1", host.port(), "127.0.0.2", host.port());
  net::JoinedGame joined(joining(host.port(), host.code(), quick_join(60s)));
  joined.status_with([](const net::JoinState& state) { return state.away ? "away" : ""; });
  PlayerGame player(joined);
  player.keyboard.type('a');
  std::vector<std::string> played = host_plays(host, 1);
  ASSERT_TRUE(player.wait_for_played(1));
  // A key the host takes and plays, whose answer the cut loses.
  link.set_delay(LinkProxy::Direction::to_client, std::chrono::hours(1));
  player.keyboard.type('b');
  const std::vector<std::string> b = host_plays(host, 1);
  link.set_new_connections(LinkProxy::NewConnections::refuse);
  link.cut_and_close();
  ASSERT_TRUE(player.keyboard.wait_for_status(true)) << "no word of the lost connection";
  // A key typed during the cut, while the player tries again in vain.
  player.keyboard.type('c');
  ASSERT_TRUE(wait_until([&] { return link.counts().dropped >= 3; }, deadline));
  link.set_delay(LinkProxy::Direction::to_client, {});
  link.set_new_connections(LinkProxy::NewConnections::pass);
  const std::vector<std::string> c = host_plays(host, 1);
  ASSERT_TRUE(player.keyboard.wait_for_status(false)) << "no word of the way back";
  player.keyboard.run_out();
  EXPECT_TRUE(host_plays(host, std::nullopt).empty());
  host.finish(true, "");
  EXPECT_EQ(player.played(), "abc");
  played.insert(played.end(), b.begin(), b.end());
  played.insert(played.end(), c.begin(), c.end());
  EXPECT_EQ(played, (std::vector<std::string>{"0:a", "0:b", "0:c"}));
  EXPECT_EQ(host.counts().rejoined, 1);
  EXPECT_EQ(host.counts().dropped[static_cast<std::size_t>(net::Fault::duplicate)], 0);
}

// Waits, bounded, until the joined player's game has ended there.
bool wait_for_ending(const net::JoinedGame& joined) {
  return wait_until([&] { return joined.ending() != net::JoinedGame::Ending::none; }, deadline);
}

// The joined player's notices, to wait on.
class PlayerNotices {
 public:
  explicit PlayerNotices(net::JoinedGame& joined) {
    joined.on_notice([this](const net::NetNotice& notice) {
      std::lock_guard lock(mutex_);
      seen_.push_back(notice);
      changed_.notify_all();
    });
  }
  // The first notice of the kind, once it has come.
  std::optional<net::NetNotice> wait_for(net::NetNotice::Kind kind) {
    std::unique_lock lock(mutex_);
    std::optional<net::NetNotice> found;
    changed_.wait_for(lock, deadline, [&] {
      const auto it = std::find_if(seen_.begin(), seen_.end(),
                                   [kind](const net::NetNotice& n) { return n.kind == kind; });
      if (it != seen_.end()) found = *it;
      return found.has_value();
    });
    return found;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<net::NetNotice> seen_;
};

TEST(Seats, APlayerGivesUpWhenTheHostIsNotBackWithinTheHostsSeatTime) {
  TempDir dir;
  // The player's own seat time is far longer than the host's: it tries
  // for the host's.
  net::HostSettings settings = quick_host(dir);
  settings.timings.seat = 300ms;
  auto host = std::make_unique<net::GameHost>(settings);
  net::JoinedGame joined(joining(host->port(), host->code(), quick_join(std::chrono::hours(1))));
  PlayerNotices notices(joined);
  PlayerGame player(joined);
  host.reset();
  const auto lost = notices.wait_for(net::NetNotice::Kind::host_lost);
  ASSERT_TRUE(lost.has_value());
  EXPECT_EQ(lost->seat_time, 300ms);
  ASSERT_TRUE(wait_for_ending(joined)) << "still trying long after the host's seat time";
  EXPECT_EQ(player.played(), "");
  EXPECT_EQ(joined.ending(), net::JoinedGame::Ending::gave_up);
}

// A host with a short seat time gives up the seat of a player whose link
// stays down past it, and the player, told that seat time in its welcome,
// gives up trying by then too rather than after its own.
TEST(Seats, AnAwayPlayerLosesItsSeatAfterTheHostsShortSeatTime) {
  TempDir dir;
  net::HostSettings settings = quick_host(dir);
  settings.address = {"127.0.0.2", 0};
  settings.timings.seat = 400ms;
  net::GameHost host(settings);
  Notices host_notices(host);
  LinkProxy link("127.0.0.1", host.port(), "127.0.0.2", host.port());
  net::JoinedGame joined(joining(host.port(), host.code(), quick_join(std::chrono::hours(1))));
  PlayerNotices player_notices(joined);
  PlayerGame player(joined);
  player.keyboard.type('a');
  EXPECT_EQ(host_plays(host, 1), std::vector<std::string>{"0:a"});
  ASSERT_TRUE(player.wait_for_played(1));
  link.set_new_connections(LinkProxy::NewConnections::refuse);
  link.cut_and_close();
  ASSERT_TRUE(host_notices.wait_for(net::NetNotice::Kind::player_away));
  ASSERT_TRUE(host_notices.wait_for(net::NetNotice::Kind::seat_given_up));
  EXPECT_EQ(host.players_away(), 0);
  EXPECT_EQ(host.players_here(), 0);
  const auto lost = player_notices.wait_for(net::NetNotice::Kind::host_lost);
  ASSERT_TRUE(lost.has_value());
  EXPECT_EQ(lost->seat_time, 400ms);
  ASSERT_TRUE(wait_for_ending(joined)) << "still trying long after the host's seat time";
  EXPECT_EQ(player.played(), "a");
  EXPECT_EQ(joined.ending(), net::JoinedGame::Ending::gave_up);
  EXPECT_EQ(host.counts().rejoined, 0);
}

}  // namespace
}  // namespace td::testing
