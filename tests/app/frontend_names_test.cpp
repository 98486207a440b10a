// SPDX-License-Identifier: GPL-3.0-or-later
// The frontends' names: each read back as its frontend from the command
// line, and the refusal of any other naming them all.
#include "app/frontend_names.hpp"

#include <gtest/gtest.h>

#include <string>

#include "app/command_line.hpp"

namespace td {
namespace {

TEST(FrontendNames, EachNameOnTheCommandLineIsItsFrontend) {
  for (const FrontendName& entry : frontend_names) {
    const std::string name(entry.name);
    EXPECT_EQ(name_of(entry.frontend), entry.name);
    const Options options = parse_command_line({"--frontend", name, "--keys", "k.txt"});
    EXPECT_EQ(options.frontend, entry.frontend) << name;
  }
  EXPECT_EQ(parse_command_line({"--headless", "--keys", "k.txt"}).frontend, Frontend::headless);
  EXPECT_EQ(parse_command_line({}).frontend, std::nullopt);
}

TEST(FrontendNames, AnyOtherNameIsRefusedWithTheChoices) {
  for (const char* name : {"vga", "", "SDL", "headless "}) {
    EXPECT_FALSE(frontend_named(name).has_value()) << name;
    try {
      parse_command_line({"--frontend", name});
      ADD_FAILURE() << name << " was taken";
    } catch (const UsageError& error) {
      EXPECT_NE(std::string(error.what()).find(": choose sdl, term or headless"), std::string::npos)
          << error.what();
    }
  }
}

}  // namespace
}  // namespace td
