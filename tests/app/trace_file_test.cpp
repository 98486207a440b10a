// SPDX-License-Identifier: GPL-3.0-or-later
// The trace file: in the file at every key wait, and written out by a
// leaving signal before the signal does what it did before.
#include <gtest/gtest.h>
#include <signal.h>

#include "app/event_trace.hpp"
#include "app/signal_flush.hpp"
#include "support/run_game.hpp"

namespace td::testing {
namespace {

// Drives a TraceFile through its event calls and reads the file back to see which lines have
// reached it, and when. The first two tests cover key waits and a long trace; the others raise a
// signal while a FlushOnLeavingSignals watches the trace, then check both the file and what the
// earlier signal action did.
const VideoPage blank_page{};

// The caller owns the TraceFile, which takes over the OutputFile, so dropping the result ends
// both.
std::unique_ptr<TraceFile> trace_into(const std::filesystem::path& path) {
  return std::make_unique<TraceFile>(std::make_unique<OutputFile>(path.string(), "trace"));
}

TEST(TraceFile, IsInTheFileAtEveryKeyWait) {
  TempDir dir;
  const auto path = dir.path() / "trace.txt";
  const auto trace = trace_into(path);
  trace->video_mode_set(0x10);
  trace->bell_rung();
  trace->wait_started(0, blank_page);
  // The trace is still open here, so the lines must have been written out by wait_started. The
  // mode is in hex: 0x10 gives "mode 10".
  EXPECT_EQ(read_file(path), "mode 10\nbell\nwait 0\n");
  trace->key_returned(0x61);
  trace->page_shown(1);
  trace->wait_started(1, blank_page);
  EXPECT_EQ(read_file(path), "mode 10\nbell\nwait 0\nkey 61\nshow 1\nwait 1\n");
}

TEST(TraceFile, KeepsEveryLineOfATraceLargerThanItsBuffer) {
  TempDir dir;
  const auto path = dir.path() / "trace.txt";
  std::string expected;
  {
    // The inner block destroys the trace before the file is read. No key wait happens in it, and
    // the 5001 lines of 7 bytes make 35007 bytes.
    const auto trace = trace_into(path);
    for (int i = 0; i < 5000; ++i) {
      trace->page_shown(i % 2);
      expected += "show " + std::to_string(i % 2) + "\n";
    }
    trace->program_exited(3);
    expected += "exit 3\n";
  }
  EXPECT_EQ(read_file(path), expected);
}

// What the signal did before the trace's handler came.
int plain_calls = 0;
// Handlers get no pointer to the test, so they count in globals.
int informed_calls = 0;
extern "C" void count_plain(int) { ++plain_calls; }
extern "C" void count_informed(int, siginfo_t*, void*) { ++informed_calls; }

struct Before {
  const char* name;
  void (*install)(struct sigaction&);
  int plain_calls;
  int informed_calls;
};

class LeavingSignal : public ::testing::TestWithParam<Before> {};

TEST_P(LeavingSignal, WritesOutTheTraceThenDoesWhatItDidBefore) {
  TempDir dir;
  const auto path = dir.path() / "trace.txt";
  struct sigaction action {};
  GetParam().install(action);
  struct sigaction saved {};
  // Installed before FlushOnLeavingSignals is made, so that it finds this action in place; saved
  // keeps the process's own action for the end.
  ASSERT_EQ(::sigaction(SIGTERM, &action, &saved), 0);
  // The counters are shared by all parameter runs, so each starts them from zero.
  plain_calls = informed_calls = 0;
  {
    const auto trace = trace_into(path);
    // Declared after the trace, so it is destroyed first and never outlives the trace it refers
    // to.
    const FlushOnLeavingSignals flush(*trace);
    trace->key_returned(0x0D);
    trace->page_shown(0);
    ::raise(SIGTERM);
    // raise returns only after the handler has run, so the file and the counters can be checked at
    // once.
    EXPECT_EQ(read_file(path), "key 0D\nshow 0\n");
    EXPECT_EQ(plain_calls, GetParam().plain_calls);
    EXPECT_EQ(informed_calls, GetParam().informed_calls);
    // Written once: what follows comes after it.
    trace->bell_rung();
  }
  EXPECT_EQ(read_file(path), "key 0D\nshow 0\nbell\n");
  struct sigaction after {};
  ::sigaction(SIGTERM, &saved, &after);
  // The call above puts the saved action back and fetches the one it replaces, which must have the
  // same SA_SIGINFO flag as the action installed at the start.
  EXPECT_EQ(after.sa_flags & SA_SIGINFO, action.sa_flags & SA_SIGINFO) << "given back as it was";
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, LeavingSignal,
    ::testing::Values(Before{"ignored", [](struct sigaction& a) { a.sa_handler = SIG_IGN; }, 0, 0},
                      Before{"plain_handler",
                             [](struct sigaction& a) { a.sa_handler = count_plain; }, 1, 0},
                      Before{"handler_with_information",
                             [](struct sigaction& a) {
                               // SA_SIGINFO selects the three-argument handler. The two handler
                               // members may share storage, so only one is set.
                               a.sa_sigaction = count_informed;
                               a.sa_flags = SA_SIGINFO;
                             },
                             0, 1}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(LeavingSignalDeathTest, WithTheDefaultEndsTheProgramAfterWritingOutTheTrace) {
  TempDir dir;
  const auto path = dir.path() / "trace.txt";
  // The block runs in a child process, so SIGHUP ends only the child, and the parent can read the
  // file it left.
  EXPECT_EXIT(
      {
        ::signal(SIGHUP, SIG_DFL);
        const auto trace = trace_into(path);
        const FlushOnLeavingSignals flush(*trace);
        trace->key_returned(0x31);
        ::raise(SIGHUP);
      },
      ::testing::KilledBySignal(SIGHUP), "");
  EXPECT_EQ(read_file(path), "key 31\n");
}

}  // namespace
}  // namespace td::testing
