// SPDX-License-Identifier: GPL-3.0-or-later
// A game played together across a slow link: the host's own processes on
// this machine, its players joined through a LinkProxy that delays every
// byte each way. However late the keys come, every machine plays the game
// the host played.
#include <gtest/gtest.h>

#include "net/net_support.hpp"
#include "support/link_proxy.hpp"

namespace td::testing {
namespace {

std::uint16_t port_of(const std::string& address) {
  return static_cast<std::uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));
}

TEST(PlayThroughASlowLink, EveryPlayerOverTheLinkShowsTheHostsGame) {
  using std::chrono::milliseconds;
  struct Case {
    const char* name;
    milliseconds delay;
    milliseconds jitter;
    milliseconds hold;  // the link passes nothing for this long once Ann's first letter is played
  };
  const Case cases[] = {
      {"150 ms each way", milliseconds(150), milliseconds(0), milliseconds(0)},
      {"150 ms give or take 30 each way", milliseconds(150), milliseconds(30), milliseconds(0)},
      {"150 ms each way, held for 2 s", milliseconds(150), milliseconds(0), milliseconds(2000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The host on 127.0.0.2; its players reach it through the link on
    // 127.0.0.1 with the same port, a name and port the host answers to.
    TestHost host(dir, "5:x 5:y 3:2", 3, {"--host", "127.0.0.2:0"});
    Watcher watcher(host);
    watcher.wait_for_keys(3);
    const std::uint16_t port = port_of(host.address);
    LinkProxy link("127.0.0.1", port, "127.0.0.2", port);
    link.set_delay(LinkProxy::Direction::both, c.delay, c.jitter);
    host.join = host.address = link.address();  // where the players join

    PlayerFiles ann_files;
    PlayerFiles bo_files;
    const auto ann = start_player(dir, "ann", host, "\"Ann\" Enter", ann_files);
    // Ann types her next letter once she has seen the one before played,
    // which the link holds back.
    watcher.wait_for_keys(4);
    if (c.hold > milliseconds(0)) link.hold_for(c.hold);
    watcher.wait_for_keys(7);
    const auto bo = start_player(dir, "bo", host, "\"Bo\" Enter 7:n", bo_files);
    watcher.wait_for_keys(11);
    EXPECT_EQ(watcher.wait_for_end(), "end");
    EXPECT_EQ(host.wait(), 0) << host.stderr_text();
    EXPECT_EQ(ann->wait(), 0) << ann->stderr_text();
    EXPECT_EQ(bo->wait(), 0) << bo->stderr_text();

    // Both players went through the link, and each played the host's game.
    EXPECT_EQ(link.counts().accepted, 2u);
    EXPECT_EQ(watcher.key_lines(), file_lines(host.record));
    ASSERT_FALSE(file_lines(host.trace).empty());
    ASSERT_FALSE(screen_files(host.screens).empty());
    for (const auto& [who, files] : {std::pair{"Ann", &ann_files}, std::pair{"Bo", &bo_files}}) {
      EXPECT_EQ(read_file(files->record), read_file(host.record)) << who << ": keys";
      EXPECT_EQ(file_lines(files->trace), file_lines(host.trace)) << who << ": trace";
      EXPECT_EQ(screen_files(files->screens), screen_files(host.screens)) << who << ": screens";
    }
  }
}

}  // namespace
}  // namespace td::testing
