// SPDX-License-Identifier: GPL-3.0-or-later
// The command line through the real binary: every refusal is one line on
// standard error and status 2, and the game does not start.
#include <gtest/gtest.h>

#include "app/version.hpp"
#include "support/run_game.hpp"

namespace td::testing {
namespace {

// Runs the built program in a temporary directory and judges it from outside: by its exit status,
// the text on its two output streams and the files it leaves. The table holds command lines that
// must fail, some with placeholders that the test replaces by paths once the directory exists. The
// remaining tests cover the requests that succeed and a refusal that must leave no trace file
// behind.
int line_count(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

struct Refusal {
  const char* name;
  // "@bad" and "@dir" stand for paths known only at run time and are replaced only when they are
  // the whole argument.
  std::vector<std::string> arguments;
  const char* says;  // a part of the one error line
};

class CommandLineRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(CommandLineRefuses, WithOneLineAndStatusTwo) {
  TempDir dir;
  // The first line is a valid one and Foo stands on the second, so the error has to point at
  // bad.txt:2.
  dir.write("bad.txt", "\"Ann\" Enter\n  Foo\n");
  std::vector<std::string> arguments;
  for (const std::string& a : GetParam().arguments) {
    arguments.push_back(a == "@bad"   ? (dir.path() / "bad.txt").string()
                        : a == "@dir" ? dir.path().string()
                                      : a);
  }
  const auto trace = dir.path() / "trace.txt";
  const GameRun run = run_binary(dir, arguments);
  EXPECT_EQ(run.status, 2);
  // Counts newlines, so the one line must also end with one.
  EXPECT_EQ(line_count(run.stderr_text), 1) << run.stderr_text;
  EXPECT_NE(run.stderr_text.find(GetParam().says), std::string::npos) << run.stderr_text;
  EXPECT_TRUE(run.stdout_text.empty());
}

// The unwritable_trace row breaks two things at once and expects the script's error, which fixes
// the order in which they are reported.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineRefuses,
    ::testing::Values(Refusal{"unknown_option", {"--colour"}, "unknown option \"--colour\""},
                      Refusal{"missing_value", {"--headless", "--keys"}, "--keys needs a value"},
                      Refusal{"bad_frontend", {"--frontend", "vga"}, "--frontend \"vga\""},
                      Refusal{"headless_without_keys", {"--headless"}, "needs --keys"},
                      Refusal{"missing_script",
                              {"--headless", "--keys", "/nonexistent/k.txt"},
                              "/nonexistent/k.txt: cannot read the key script"},
                      Refusal{"malformed_script",
                              {"--headless", "--keys", "@bad"},
                              "bad.txt:2: \"Foo\": not a key"},
                      Refusal{"unwritable_trace",
                              {"--headless", "--keys", "@bad", "--trace", "/nonexistent/t"},
                              "bad.txt:2"},
                      Refusal{"directory_as_script",
                              {"--headless", "--keys", "@dir"},
                              ": is a directory, not a key script"},
                      Refusal{"bad_scale", {"--scale", "0"}, "--scale \"0\""}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(CommandLine, HelpAndVersionSucceed) {
  TempDir dir;
  const GameRun help = run_binary(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.stdout_text.find("--keys FILE"), std::string::npos);
  const GameRun version = run_binary(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  // Compares the whole output, so any extra line fails.
  EXPECT_EQ(version.stdout_text, std::string("tickertape-duel ") + program_version + "\n");
}

TEST(CommandLine, RefusedScriptWritesNoTrace) {
  TempDir dir;
  const auto keys = dir.write("k.txt", "Enter 0x0");
  const auto trace = dir.path() / "t.txt";
  const GameRun run =
      run_binary(dir, {"--headless", "--keys", keys.string(), "--trace", trace.string()});
  EXPECT_EQ(run.status, 2);
  // The script must be refused before the trace file is created; even an empty file would fail
  // this.
  EXPECT_FALSE(std::filesystem::exists(trace));
}

}  // namespace
}  // namespace td::testing
