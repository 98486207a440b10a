// SPDX-License-Identifier: GPL-3.0-or-later
// What stands where --record or --trace writes decides how it is written: a
// file is made, or emptied and keeps its mode; a pipe or a device is
// written through; the program's own descriptors (/dev/stdout, /dev/fd/N)
// are written as the shell left them, never emptied; a link or anything
// else is refused with one line and status 1, and stays as it was.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>

#include "support/run_game.hpp"

namespace td::testing {
namespace {

const std::string keys_text = "k k 1 \"Ann\" Enter y k\n";
const std::string untouched = "untouched\n";

struct Output {
  const char* name;
  const char* option;
  const char* what;  // as the failure line names it
};

const Output outputs[] = {
    {"record", "--record", "key recording"},
    {"trace", "--trace", "trace"},
};

// What the output holds when written to a new file of its own.
std::string written_plainly(const Output& output) {
  TempDir dir;
  const auto keys = dir.write("keys.txt", keys_text);
  const auto out = dir.path() / "out";
  const GameRun run = run_binary(dir, {"--headless", "--keys", keys.string(), output.option, out});
  EXPECT_EQ(run.status, 0) << run.stderr_text;
  return read_file(out);
}

mode_t mode_of(const std::filesystem::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

mode_t current_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

void make_socket(const std::filesystem::path& target) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(target.string().size(), sizeof address.sun_path);
  std::strncpy(address.sun_path, target.c_str(), sizeof address.sun_path - 1);
  const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::close(fd);
  ASSERT_EQ(bound, 0) << std::strerror(errno);
}

// --- Refused: nothing is written anywhere, and the target stays. ---

struct RefusedTarget {
  const char* name;
  // Makes what stands at `target`; `victim` is a file that must stay
  // untouched, `elsewhere` a name that must not be made.
  void (*make)(const std::filesystem::path& target, const std::filesystem::path& victim,
               const std::filesystem::path& elsewhere);
  const char* reason;
};

constexpr const char* a_link = "it is a symbolic link, which is not followed";
constexpr const char* not_a_file =
    "it is there and is not a regular file, a pipe or a character device";

const RefusedTarget refused_targets[] = {
    {"link_to_a_file",
     [](const auto& target, const auto& victim, const auto&) {
       std::filesystem::create_symlink(victim, target);
     },
     a_link},
    {"link_to_nothing",
     [](const auto& target, const auto&, const auto& elsewhere) {
       std::filesystem::create_symlink(elsewhere, target);
     },
     a_link},
    {"link_to_a_device",
     [](const auto& target, const auto&, const auto&) {
       std::filesystem::create_symlink("/dev/null", target);
     },
     a_link},
    {"folder",
     [](const auto& target, const auto&, const auto&) {
       std::filesystem::create_directory(target);
     },
     not_a_file},
    {"socket", [](const auto& target, const auto&, const auto&) { make_socket(target); },
     not_a_file},
};

class RefusedOutput : public ::testing::TestWithParam<std::tuple<Output, RefusedTarget>> {};

TEST_P(RefusedOutput, IsOneLineStatusOneAndLeavesEverythingAsItWas) {
  const auto& [output, target_kind] = GetParam();
  TempDir dir;
  const auto keys = dir.write("keys.txt", keys_text);
  const auto victim = dir.write("victim", untouched);
  const auto elsewhere = dir.path() / "elsewhere";
  const auto target = dir.path() / "out";
  target_kind.make(target, victim, elsewhere);
  const auto before = std::filesystem::symlink_status(target).type();
  const GameRun run =
      run_binary(dir, {"--headless", "--keys", keys.string(), output.option, target.string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.stderr_text, "tickertape-duel: " + target.string() + ": cannot write the " +
                                 output.what + ": " + target_kind.reason + "\n");
  EXPECT_EQ(std::filesystem::symlink_status(target).type(), before);
  EXPECT_EQ(read_file(victim), untouched);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(elsewhere)));
}

INSTANTIATE_TEST_SUITE_P(Targets, RefusedOutput,
                         ::testing::Combine(::testing::ValuesIn(outputs),
                                            ::testing::ValuesIn(refused_targets)),
                         [](const auto& test) {
                           return std::string(std::get<0>(test.param).name) + "_into_a_" +
                                  std::get<1>(test.param).name;
                         });

// --- Written: where the bytes end up, and what was there before. ---

struct WrittenTarget {
  const char* name;
  // What the option names: "@out" is the file out in the test's folder.
  const char* named;
  // The shell script the game runs under ("$@" is the game's command
  // line; OUT is where the bytes end up, READ a file the test reads
  // through); empty to run the game as it is.
  const char* wrapper;
  // What stood at out before the game: kept in front (a descriptor the
  // shell appends to), emptied (a file) or nothing.
  const char* before;
  bool kept_in_front;
};

const WrittenTarget written_targets[] = {
    {"new_file", "@out", "", nullptr, false},
    {"file_there", "@out", "", "an old line\n", false},
    {"stdout_appended", "/dev/stdout", "exec \"$@\" >>\"$OUT\"\n", "kept\n", true},
    {"stderr_appended", "/dev/stderr", "exec \"$@\" 2>>\"$OUT\"\n", "kept\n", true},
    {"fd_appended", "/dev/fd/3", "exec \"$@\" 3>>\"$OUT\"\n", "kept\n", true},
    {"proc_fd_appended", "/proc/self/fd/3", "exec \"$@\" 3>>\"$OUT\"\n", "kept\n", true},
    // The reader is bounded: a game that never opened the pipe would
    // leave it waiting.
    {"pipe", "@fifo",
     "timeout 60 cat \"$FIFO\" >\"$OUT\" & reader=$!\n"
     "\"$@\"; status=$?\n"
     "wait \"$reader\"\n"
     "exit \"$status\"\n",
     nullptr, false},
};

class WrittenOutput : public ::testing::TestWithParam<std::tuple<Output, WrittenTarget>> {};

TEST_P(WrittenOutput, HoldsWhatAFileOfItsOwnWouldHold) {
  const auto& [output, target] = GetParam();
  const std::string expected = written_plainly(output);
  ASSERT_FALSE(expected.empty());
  TempDir dir;
  const auto keys = dir.write("keys.txt", keys_text);
  const auto out = dir.path() / "out";
  const auto fifo = dir.path() / "fifo";
  if (target.before != nullptr) {
    dir.write("out", target.before);
    std::filesystem::permissions(
        out, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  if (std::string(target.named) == "@fifo") {
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  }
  const std::string named = std::string(target.named) == "@out"    ? out.string()
                            : std::string(target.named) == "@fifo" ? fifo.string()
                                                                   : target.named;
  std::filesystem::path wrapper;
  if (*target.wrapper != '\0') {
    wrapper = dir.write("wrapper.sh", "OUT=" + shell_quote(out.string()) + "\nFIFO=" +
                                          shell_quote(fifo.string()) + "\n" + target.wrapper);
  }
  const GameRun run =
      run_binary(dir, {"--headless", "--keys", keys.string(), output.option, named}, wrapper);
  EXPECT_EQ(run.status, 0) << run.stderr_text;
  const std::string in_front = target.kept_in_front ? target.before : "";
  EXPECT_EQ(read_file(out), in_front + expected);
  const mode_t made = 0666 & ~current_umask();
  EXPECT_EQ(mode_of(out), target.before != nullptr ? 0600 : made)
      << "a file there keeps its mode; only a new one gets the program's";
}

INSTANTIATE_TEST_SUITE_P(Targets, WrittenOutput,
                         ::testing::Combine(::testing::ValuesIn(outputs),
                                            ::testing::ValuesIn(written_targets)),
                         [](const auto& test) {
                           return std::string(std::get<0>(test.param).name) + "_into_" +
                                  std::get<1>(test.param).name;
                         });

// A descriptor that is not open is one line, and nothing is made.
TEST(OutputDescriptor, ThatIsNotOpenIsOneLineAndStatusOne) {
  for (const Output& output : outputs) {
    SCOPED_TRACE(output.name);
    TempDir dir;
    const auto keys = dir.write("keys.txt", keys_text);
    const auto closing = dir.write("closing.sh", "exec \"$@\" 9>&-\n");
    const GameRun run = run_binary(
        dir, {"--headless", "--keys", keys.string(), output.option, "/dev/fd/9"}, closing);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.stderr_text, std::string("tickertape-duel: /dev/fd/9: cannot write the ") +
                                   output.what + ": Bad file descriptor\n");
  }
}

}  // namespace
}  // namespace td::testing
