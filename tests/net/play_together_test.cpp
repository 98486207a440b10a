// SPDX-License-Identifier: GPL-3.0-or-later
// One game played from several processes on this machine: a headless host
// with a key script, headless players with key scripts of their own, and a
// watcher inside the test that orders them by the keys it sees stamped.
// Every machine must show the game that one process shows replaying the
// merged history.
#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

#include "net/net_support.hpp"
#include "platform/key_script.hpp"
#include "saves/run_history.hpp"
#include "saves/save_folder.hpp"
#include "support/link_proxy.hpp"
#include "support/wait_until.hpp"

namespace td::testing {
namespace {

using Lines = std::vector<std::string>;

// The keys of a recording without their poll counts: "x y 2 A n n Enter".
std::string keys_of(const std::filesystem::path& record) {
  std::string keys;
  for (const std::string& line : file_lines(record)) {
    keys += (keys.empty() ? "" : " ") + line.substr(line.find(':') + 1);
  }
  return keys;
}

// What a player wrote is what the host wrote: the keys, the trace and
// every screen.
void expect_same_game(const PlayerFiles& player, const TestHost& host, const std::string& who) {
  EXPECT_EQ(read_file(player.record), read_file(host.record)) << who << ": keys";
  EXPECT_EQ(file_lines(player.trace), file_lines(host.trace)) << who << ": trace";
  const auto theirs = screen_files(player.screens);
  const auto ours = screen_files(host.screens);
  EXPECT_EQ(theirs.size(), ours.size()) << who << ": screens";
  for (const auto& [name, contents] : ours) {
    const auto found = theirs.find(name);
    EXPECT_TRUE(found != theirs.end() && found->second == contents) << who << ": " << name;
  }
}

TEST(PlayTogether, EveryMachineShowsTheGameOfTheMergedHistory) {
  TempDir dir;
  // The watcher, Ann's machine and Bo's, who joins late.
  TestHost host(dir, "5:x 5:y 3:2", 3);
  Watcher watcher(host);
  watcher.wait_for_keys(3);
  PlayerFiles ann_files;
  PlayerFiles bo_files;
  const auto ann = start_player(dir, "ann", host, "\"Ann\" Enter", ann_files);
  watcher.wait_for_keys(7);
  const auto bo = start_player(dir, "bo", host, "\"Bo\" Enter 7:n", bo_files);
  watcher.wait_for_keys(11);
  EXPECT_EQ(watcher.wait_for_end(), "end");
  EXPECT_EQ(host.wait(), 0) << host.stderr_text();
  EXPECT_EQ(ann->wait(), 0) << ann->stderr_text();
  EXPECT_EQ(bo->wait(), 0) << bo->stderr_text();

  // The host's keys, then Ann's, then Bo's, each stamped by the host.
  EXPECT_EQ(keys_of(host.record), "x y 2 A n n Enter B o Enter n");
  EXPECT_EQ(watcher.key_lines(), file_lines(host.record));
  expect_replays_to_the_same_game(host.record, host.trace, host.screens);
  expect_same_game(ann_files, host, "Ann");
  expect_same_game(bo_files, host, "Bo (late)");
  const Lines trace = file_lines(host.trace);
  ASSERT_GE(trace.size(), 2u);
  EXPECT_EQ(trace[trace.size() - 2], "end");
  EXPECT_NE(bo->stderr_text().find("catching up with the game so far (7 key bytes)"),
            std::string::npos)
      << bo->stderr_text();
}

TEST(PlayTogether, APlayerWhoLeavesAndComesBackCatchesUpAndTheirRunIsSaved) {
  TempDir dir;
  TestHost host(dir, "5:x 5:y 3:2", 3);
  Watcher watcher(host);
  const std::map<std::string, std::string> state = {
      {"XDG_STATE_HOME", (dir.path() / "ann-state").string()}};
  // Ann types her name and leaves her machine with Ctrl-X: the game goes on.
  PlayerFiles first;
  {
    const auto keys = dir.write("ann1.keys", "\"Ann\" Enter Ctrl-X");
    first = {dir.path() / "ann1.record", dir.path() / "ann1.trace", dir.path() / "ann1.screens"};
    GameProcess ann(
        dir.path(), "ann1",
        {"--headless", "--join", host.address, "--code", host.code, "--keys", keys.string(),
         "--record", first.record.string(), "--trace", first.trace.string(), "--save"},
        false, state);
    EXPECT_EQ(ann.wait(), 3) << ann.stderr_text();
    EXPECT_NE(ann.stderr_text().find("the game is saved; play on with: tickertape-duel --continue"),
              std::string::npos)
        << ann.stderr_text();
  }
  watcher.wait_for_keys(7);
  // She joins again, catches up and types on.
  PlayerFiles again;
  const auto ann = start_player(dir, "ann2", host, "\"Bo\" Enter 7:y", again);
  watcher.wait_for_keys(11);
  EXPECT_EQ(watcher.wait_for_end(), "end");
  EXPECT_EQ(host.wait(), 0) << host.stderr_text();
  EXPECT_EQ(ann->wait(), 0) << ann->stderr_text();
  expect_replays_to_the_same_game(host.record, host.trace, host.screens);
  expect_same_game(again, host, "Ann again");

  // Her first machine showed the game up to where she left it.
  const Lines left = file_lines(first.trace);
  const Lines whole = file_lines(host.trace);
  ASSERT_GE(left.size(), 3u);
  EXPECT_EQ((Lines{left.end() - 2, left.end()}), (Lines{"mode 03", "exit 3"}));
  const Lines shown(left.begin(), left.end() - 2);
  ASSERT_LE(shown.size(), whole.size());
  EXPECT_EQ(shown, (Lines{whole.begin(), whole.begin() + static_cast<long>(shown.size())}));
  EXPECT_EQ(shown.back(), "wait 7");

  // Her machine saved the run as any other, to play on alone.
  const auto runs = dir.path() / "ann-state" / "tickertape-duel";
  ASSERT_TRUE(std::filesystem::is_directory(runs));
  const auto saved = saved_runs(runs);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_TRUE(std::filesystem::is_regular_file(SaveFolder::summary_of(saved.front())))
      << "no summary beside the saved run";
  const KeyScript host_keys = load_key_script(host.record.string());
  const KeyScript saved_keys = load_history(saved.front()).keys;
  ASSERT_EQ(saved_keys.size(), 8u);  // the host's 3, her 4 and her Ctrl-X
  EXPECT_EQ(saved_keys.first(7), host_keys.first(7));
  const auto alone = dir.path() / "alone.trace";
  const auto rest = dir.write("rest.keys", "\"Cy\"");
  GameProcess continued(
      dir.path(), "alone",
      {"--headless", "--continue", "--keys", rest.string(), "--trace", alone.string(), "--no-save"},
      false, state);
  EXPECT_EQ(continued.wait(), 0) << continued.stderr_text();
  const Lines played_on = file_lines(alone);
  ASSERT_GE(played_on.size(), shown.size());
  EXPECT_EQ((Lines{played_on.begin(), played_on.begin() + static_cast<long>(shown.size())}), shown);
}

// The counts in the host's closing note: "5 players joined; messages
// dropped: 6 malformed, ...; refused: 2 wrong code, ...".
struct Summary {
  std::map<std::string, int> counts;
  explicit Summary(const std::string& stderr_text) {
    const auto at = stderr_text.find(" joined; messages dropped: ");
    if (at == std::string::npos) return;
    const auto start = stderr_text.rfind(' ', stderr_text.rfind(' ', at - 1) - 1) + 1;
    std::string line = stderr_text.substr(start, stderr_text.find('\n', at) - start);
    counts["joined"] = std::stoi(line);
    line = line.substr(line.find(':') + 2);
    for (char& c : line) c = c == ';' ? ',' : c;
    std::istringstream items(line);
    for (std::string item; std::getline(items, item, ',');) {
      if (item.rfind(" refused: ", 0) == 0) item = item.substr(10);
      while (!item.empty() && item.front() == ' ') item.erase(0, 1);
      const auto space = item.find(' ');
      counts[item.substr(space + 1)] = std::stoi(item.substr(0, space));
    }
  }
};

TEST(PlayTogether, BadPlayersAreTurnedAwayOrDroppedAndCountedWhileTheGameGoesOn) {
  TempDir dir;
  // The watcher, the garbage player, the oversized one, the flood and Ann.
  TestHost host(dir, "5:x 5:y 3:2", 5);
  Watcher watcher(host);

  // Turned away before they join, one line each. (Those who say nothing or
  // a wrong code are turned away after a while: HostTimings, with short
  // times.)
  {
    RawPlayer no_hello(host.address);
    no_hello.send("key a");
    EXPECT_EQ(no_hello.read(), "refused say hello first");
    RawConnection garbage(host.address);
    constexpr char not_http[] = "\x16\x03\x01\x02\x00 garbage\r\n\r\n";
    garbage.write(std::string(not_http, sizeof not_http - 1));
    garbage.read_to_end();
  }
  {
    // A page of another site cannot open the game's WebSocket.
    RawConnection foreign(host.address);
    foreign.write(
        "GET /play HTTP/1.1\r\nHost: " + host.address +
        "\r\nOrigin: http://elsewhere.example\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    EXPECT_EQ(foreign.read_to_end().rfind("HTTP/1.1 403", 0), 0u);
  }

  // Joined, then garbage: every message dropped, every key answered. The
  // host's own keys have all been played by then, and come first.
  watcher.wait_for_keys(3);
  {
    RawPlayer garbage(host.address);
    ASSERT_EQ(garbage.hello(host.code).rfind("welcome", 0), 0u);
    garbage.read();  // the host's keys so far
    const char* malformed[] = {"hello 1 x", "key", "key ab", "keys z", "done now", ""};
    for (const char* text : malformed) garbage.send(text);
    garbage.send("key Ctrl-X");
    garbage.send("key Alt-O");
    garbage.send_binary(std::string("\x00\x01\x02", 3));
    // Answers come for the messages that name a key, in order.
    EXPECT_EQ(garbage.read(), "dropped malformed");  // key ab
    EXPECT_EQ(garbage.read(), "dropped leaving keys");
    EXPECT_EQ(garbage.read(), "dropped leaving keys");
    garbage.send("done");
  }
  {
    RawPlayer oversized(host.address);
    ASSERT_EQ(oversized.hello(host.code).rfind("welcome", 0), 0u);
    oversized.read();
    oversized.send("key " + std::string(200, 'z'));
    while (oversized.read()) {
    }
  }
  // A flood: every key is played or dropped as too fast, and answered.
  constexpr int flood = 1000;
  int played = 0;
  int dropped = 0;
  {
    RawPlayer flooding(host.address);
    ASSERT_EQ(flooding.hello(host.code).rfind("welcome", 0), 0u);
    for (int i = 0; i < flood; ++i) flooding.send("key z");
    while (played + dropped < flood) {
      const auto message = flooding.read();
      ASSERT_TRUE(message.has_value()) << played << " + " << dropped;
      if (*message == "dropped too fast") ++dropped;
      if (message->rfind("keys\n", 0) == 0) {
        for (std::size_t at = message->find("\n*"); at != std::string::npos;
             at = message->find("\n*", at + 1)) {
          ++played;
        }
      }
    }
    flooding.send("done");
  }
  EXPECT_GT(played, 0);
  EXPECT_GT(dropped, 0);
  watcher.wait_for_keys(3 + static_cast<std::size_t>(played));

  // The game goes on for the others.
  PlayerFiles ann_files;
  const auto ann = start_player(dir, "ann", host, "\"Ann\" Enter", ann_files);
  EXPECT_EQ(watcher.wait_for_end(), "end");
  EXPECT_EQ(host.wait(), 0) << host.stderr_text();
  EXPECT_EQ(ann->wait(), 0) << ann->stderr_text();
  expect_replays_to_the_same_game(host.record, host.trace, host.screens);
  expect_same_game(ann_files, host, "Ann");
  EXPECT_EQ(watcher.key_lines(), file_lines(host.record));
  int z_keys = 0;
  for (const std::string& line : file_lines(host.record)) z_keys += line.ends_with(":z") ? 1 : 0;
  EXPECT_EQ(z_keys, played);

  const std::string said = host.stderr_text();
  const Summary summary(said);
  std::map<std::string, int> expected = {
      {"joined", 5},           {"malformed", 6},      {"leaving keys", 2},
      {"oversized", 1},        {"binary", 1},         {"too fast", dropped},
      {"duplicate", 0},        {"out of window", 0},  {"wrong code", 0},
      {"no hello in time", 0}, {"no hello first", 1}, {"foreign page", 1},
      {"foreign host", 0},     {"full", 0},           {"bad request", 1},
  };
  // Nobody was turned away or given up before the hello.
  for (const char* none : {"too often from one address", "too many from one address",
                           "given up for room", "too soon after wrong codes"}) {
    expected[none] = 0;
  }
  EXPECT_EQ(summary.counts, expected) << said;
}

// A host that continues a hosted game keeps its join code, so that its
// players find it again; --code names one.
TEST(PlayTogether, AContinuedHostKeepsTheGamesJoinCodeAndCodeNamesOne) {
  TempDir state;
  const std::map<std::string, std::string> environment = {
      {"XDG_STATE_HOME", state.path().string()}};
  const auto host_until_done = [&environment](const TempDir& dir, const std::string& keys,
                                              const std::vector<std::string>& more) {
    TestHost host(dir, keys, 1, more, environment);
    Watcher watcher(host);
    EXPECT_EQ(watcher.wait_for_end(), "end");
    EXPECT_EQ(host.wait(), 0) << host.stderr_text();
    return std::pair{host.code, host.stderr_text()};
  };
  TempDir first_dir;
  const auto [first, first_said] = host_until_done(first_dir, "5:x 5:y 3:2", {"--save"});
  TempDir again_dir;
  const auto [again, again_said] = host_until_done(again_dir, "4:n", {"--continue", "--save"});
  EXPECT_EQ(again, first) << again_said;
  // And again from the continued run, which keeps it in turn.
  TempDir third_dir;
  const auto [third, third_said] = host_until_done(third_dir, "4:n", {"--continue", "--no-save"});
  EXPECT_EQ(third, first) << third_said;
  TempDir named_dir;
  const auto [named, named_said] =
      host_until_done(named_dir, "5:x", {"--code", "abcd efgh", "--no-save"});
  EXPECT_EQ(named, "ABCD-EFGH") << named_said;
  TempDir fresh_dir;
  const auto [fresh, fresh_said] = host_until_done(fresh_dir, "5:x", {"--no-save"});
  EXPECT_NE(fresh, first) << fresh_said;
}

TEST(PlayTogether, PlayersComeBackByThemselvesToAHostKilledAndContinued) {
  TempDir dir;
  TempDir again_dir;
  const std::map<std::string, std::string> state = {
      {"XDG_STATE_HOME", (dir.path() / "host-state").string()}};
  // The host waits for a third player who never comes: the game is on when
  // it is killed.
  auto host = std::make_unique<TestHost>(dir, "5:x 5:y 3:2", 3, Lines{"--save"}, state);
  const std::string address = host->address;
  Watcher watcher(*host);
  PlayerFiles ann_files;
  const auto ann = start_player(dir, "ann", *host, "\"Ann\" Enter", ann_files);
  watcher.wait_for_keys(7);
  host->kill(SIGKILL);
  EXPECT_EQ(host->wait(), -1);
  // Continued on the same address, with its code and seats, and a key of
  // its own: Ann comes back to her seat and plays on to the end.
  TestHost again(again_dir, "5:z", 1, Lines{"--continue", "--no-save"}, state, address);
  EXPECT_EQ(again.code, host->code);
  EXPECT_EQ(again.wait(), 0) << again.stderr_text();
  EXPECT_EQ(ann->wait(), 0) << ann->stderr_text();
  EXPECT_EQ(keys_of(again.record), "x y 2 A n n Enter z");
  EXPECT_EQ(read_file(ann_files.record), read_file(again.record));
  expect_replays_to_the_same_game(again.record, ann_files.trace, ann_files.screens);
  EXPECT_NE(again.stderr_text().find("is back"), std::string::npos) << again.stderr_text();
  EXPECT_NE(ann->stderr_text().find("lost the connection to the host"), std::string::npos)
      << ann->stderr_text();
}

TEST(PlayTogether, APlayerCutOffComesBackByItselfAndPlaysTheHostsGame) {
  TempDir dir;
  // The host answers to the name its players reach it by: on 127.0.0.2,
  // behind a link on 127.0.0.1 at the same port.
  TestHost host(dir, "5:x 5:y 3:2", 3, {}, {}, "127.0.0.2:0");
  Watcher watcher(host);
  watcher.wait_for_keys(3);
  const std::uint16_t port =
      static_cast<std::uint16_t>(std::stoi(host.address.substr(host.address.rfind(':') + 1)));
  LinkProxy link("127.0.0.1", port, "127.0.0.2", port);
  const std::string direct = host.join;
  host.join = link.address();
  PlayerFiles ann_files;
  const auto ann = start_player(dir, "ann", host, "\"Ann\" Enter", ann_files);
  host.join = direct;
  watcher.wait_for_keys(7);
  // The link goes down and refuses Ann's tries until it is back.
  link.set_new_connections(LinkProxy::NewConnections::refuse);
  link.cut_and_close();
  ASSERT_TRUE(host.wait_for_line("player 2 is away"));
  ASSERT_TRUE(wait_until([&] { return link.counts().dropped >= 1; }, std::chrono::seconds(60)));
  link.set_new_connections(LinkProxy::NewConnections::pass);
  ASSERT_TRUE(host.wait_for_line("player 2 is back"));
  // The game goes on with Bo, and Ann sees it to its end.
  PlayerFiles bo_files;
  const auto bo = start_player(dir, "bo", host, "\"Bo\" Enter 7:n", bo_files);
  EXPECT_EQ(watcher.wait_for_end(), "end");
  EXPECT_EQ(host.wait(), 0) << host.stderr_text();
  EXPECT_EQ(ann->wait(), 0) << ann->stderr_text();
  EXPECT_EQ(bo->wait(), 0) << bo->stderr_text();
  EXPECT_EQ(keys_of(host.record), "x y 2 A n n Enter B o Enter n");
  expect_same_game(ann_files, host, "Ann (cut off)");
  expect_same_game(bo_files, host, "Bo");
  EXPECT_NE(ann->stderr_text().find("back in the game"), std::string::npos) << ann->stderr_text();
}

TEST(PlayTogether, KeysTypedAtOnceArePlayedInOrderOnceAndStrayNumbersAreRefused) {
  TempDir dir;
  TestHost host(dir, "5:x 5:y 3:2", 2);
  Watcher watcher(host);
  watcher.wait_for_keys(3);
  RawPlayer typist(host.address);
  ASSERT_EQ(typist.hello(host.code).rfind("welcome", 0), 0u);
  // Ten keys at once, none waiting for the one before; then a number the
  // host has taken, one past the next, and the next one, which still counts.
  const std::string typed = "abcdefghij";
  for (std::size_t i = 0; i < typed.size(); ++i) {
    typist.send("key " + std::to_string(i + 1) + " " + typed[i]);
  }
  typist.send("key 3 x");
  typist.send("key 20 y");
  typist.send("key 11 k");
  std::string played;
  std::vector<std::string> dropped;
  for (int read = 0; read < 100 && played.size() + dropped.size() < 13; ++read) {
    const auto message = typist.read();
    ASSERT_TRUE(message.has_value()) << played;
    if (message->rfind("dropped ", 0) == 0) dropped.push_back(message->substr(8));
    if (message->rfind("keys\n", 0) != 0) continue;
    for (std::size_t at = message->find("\n*"); at != std::string::npos;
         at = message->find("\n*", at + 1)) {
      const auto end = message->find('\n', at + 1);
      const std::string line = message->substr(at + 2, end - at - 2);
      played += line.substr(line.find(':') + 1);
    }
  }
  EXPECT_EQ(played, typed + "k");
  EXPECT_EQ(dropped, (Lines{"duplicate", "out of window"}));
  typist.send("done");
  EXPECT_EQ(watcher.wait_for_end(), "end");
  EXPECT_EQ(host.wait(), 0) << host.stderr_text();
  EXPECT_EQ(keys_of(host.record), "x y 2 a b c d e f g h i j k");
  EXPECT_EQ(watcher.key_lines(), file_lines(host.record));
  const Summary summary(host.stderr_text());
  EXPECT_EQ(summary.counts.at("duplicate"), 1) << host.stderr_text();
  EXPECT_EQ(summary.counts.at("out of window"), 1) << host.stderr_text();
}

}  // namespace
}  // namespace td::testing
