// SPDX-License-Identifier: GPL-3.0-or-later
// A test of its own folder, which the game takes for the user's state
// folder (XDG_STATE_HOME), so that what the test plays is saved there and
// nowhere else; the variable is as it was again after the test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_game.hpp"
#include "support/scoped_variable.hpp"

namespace td::testing {

class OwnStateHome : public ::testing::Test {
 protected:
  // The game's saves in the test's state folder.
  std::filesystem::path saves() const { return dir.path() / "state" / "tickertape-duel"; }

  TempDir dir;
  // Set again by a test that plays in another state folder for a while.
  ScopedVariable state_home{"XDG_STATE_HOME", (dir.path() / "state").string()};
};

}  // namespace td::testing
