// SPDX-License-Identifier: GPL-3.0-or-later
// The frontend choice of a program built without SDL2 and termios: this
// test program links the stub frontends, which say that they are not built
// in, and the headless runner, which always is.
#include <gtest/gtest.h>

#include <string>

#include "app/frontends.hpp"

namespace td {
namespace {

struct NamedChoice {
  Frontend frontend;
  const char* says;
};

TEST(FrontendsNotBuiltIn, ANamedFrontendSaysSoAndNamesTheOther) {
  for (const NamedChoice& choice : {NamedChoice{Frontend::sdl, "try --frontend term"},
                                    NamedChoice{Frontend::term, "try --frontend sdl"}}) {
    const std::string name(name_of(choice.frontend));
    try {
      make_frontend(choice.frontend, FrontendOptions{});
      ADD_FAILURE() << name << " started";
    } catch (const FrontendNotBuiltIn& error) {
      const std::string what = error.what();
      EXPECT_EQ(what.find("the " + name + " frontend is not built into this program"), 0u) << what;
      EXPECT_NE(what.find(choice.says), std::string::npos) << what;
    }
  }
}

TEST(FrontendsNotBuiltIn, TheBestChoicePassesOverThemToSayThereIsNowhereToPlay) {
  // Whether or not this test runs with a display or in a terminal, neither
  // stub may be taken, and the choice ends in the one plain refusal.
  try {
    make_frontend(std::nullopt, FrontendOptions{});
    ADD_FAILURE() << "a frontend started";
  } catch (const FrontendNotBuiltIn& error) {
    ADD_FAILURE() << "a stub's refusal came through: " << error.what();
  } catch (const FrontendUnavailable& error) {
    EXPECT_NE(std::string(error.what()).find("--headless --keys FILE"), std::string::npos)
        << error.what();
  }
}

TEST(FrontendsNotBuiltIn, TheHeadlessRunnerIsAlwaysThere) {
  const auto headless = make_frontend(Frontend::headless, FrontendOptions{});
  ASSERT_NE(headless, nullptr);
  EXPECT_THROW(headless->test_for_key(), ScriptEnded);
}

}  // namespace
}  // namespace td
