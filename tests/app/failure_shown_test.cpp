// SPDX-License-Identifier: GPL-3.0-or-later
// A write that fails during play is shown at once: the frontend's key test
// is woken, and the next one puts the line into the title and the status
// row, beside what a host shows there.
#include "app/failure_shown.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace td::testing {
namespace {

// A frontend that keeps what it was told to show.
class ShowingFrontend : public Platform {
 public:
  void attach_pages(const VideoPages& /*pages*/) override {}
  void set_video_mode(std::uint8_t /*mode*/) override {}
  void show_page(int /*page*/) override {}
  KeyTest test_for_key() override { return {1, false}; }
  std::uint8_t read_key_byte() override { return 0; }
  void ring_bell() override {}
  void wake() override { ++wakes; }
  void set_title(const std::string& line) override { title = line; }
  void set_status(const std::string& line) override { status = line; }

  std::string title;
  std::string status;
  std::atomic<int> wakes{0};
};

const std::string failure = "/saves/run.keys: cannot save the game: No space left on device";

TEST(FailureShown, IsShownAtTheNextKeyTestInTheTitleAndTheStatusRow) {
  struct Case {
    const char* name;
    const char* title_above;  // what a layer above showed first ("": nothing)
    const char* status_above;
    std::string title;
    std::string status;
  };
  const Case cases[] = {
      {"alone", "", "", failure + " | Tickertape Duel", failure},
      {"hosting", "Tickertape Duel on 127.0.0.1:7001", "join code 1234",
       failure + " | Tickertape Duel on 127.0.0.1:7001", failure + " | join code 1234"},
  };
  for (const Case& shown : cases) {
    SCOPED_TRACE(shown.name);
    ShowingFrontend frontend;
    FailureSign sign;
    FailureShown layer(frontend, sign);
    if (*shown.title_above != '\0') layer.set_title(shown.title_above);
    if (*shown.status_above != '\0') layer.set_status(shown.status_above);
    EXPECT_EQ(layer.test_for_key().empty_polls, 1u);
    EXPECT_EQ(frontend.title, shown.title_above) << "nothing shown before a failure";

    std::thread writer([&sign] { sign.tell(failure); });
    writer.join();
    EXPECT_EQ(frontend.wakes, 1) << "a sleeping key test is ended";
    layer.test_for_key();
    EXPECT_EQ(frontend.title, shown.title);
    EXPECT_EQ(frontend.status, shown.status);
    // What the host shows later still comes with it.
    layer.set_status("Bo has joined");
    EXPECT_EQ(frontend.status, failure + " | Bo has joined");
  }
}

TEST(FailureShown, ASignToldAfterTheFrontendIsGoneWakesNothing) {
  ShowingFrontend frontend;
  FailureSign sign;
  { FailureShown layer(frontend, sign); }
  sign.tell(failure);
  EXPECT_EQ(frontend.wakes, 0);
  EXPECT_EQ(sign.take(), failure);
  EXPECT_EQ(sign.take(), std::nullopt);
}

}  // namespace
}  // namespace td::testing
