// SPDX-License-Identifier: GPL-3.0-or-later
#include "saves/run_history.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <iomanip>
#include <sstream>

#include "core/platform.hpp"
#include "platform/message_text.hpp"
#include "platform/program_thread.hpp"
#include "saves/save_folder.hpp"

namespace td {
namespace {

// Writes a run's keys and notes to one text file and reads them back. Notes are lines starting
// with "#", put together from the pieces below; load_history() recognises them by the same pieces,
// so both directions change together. Lines pass through write_line(), which marks the file
// unsynced and wakes the syncer thread, and that thread flushes it to the disk. mutex_ guards the
// flags and the failure they share. The first failure is kept, and later lines are then not
// written.
constexpr std::string_view header_prefix = "# Tickertape Duel run of ";
constexpr std::string_view continued_prefix = "# continues ";
constexpr std::string_view continued_middle = ": its first ";
constexpr std::string_view continued_suffix = " key bytes replay it";
constexpr std::string_view game_prefix = "# game ";
constexpr std::string_view join_code_prefix = "# hosted with join code ";
constexpr std::string_view game_middle = " from ";
constexpr std::string_view seat_prefix = "# seat ";
constexpr std::string_view seat_middle = " token ";
constexpr std::string_view typed_prefix = "# key ";
constexpr std::string_view typed_middle = " typed at seat ";
constexpr std::string_view typed_suffix = " as ";
constexpr auto sync_interval = std::chrono::seconds(1);

template <typename Number>
std::optional<Number> number_in(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that does not fit, so the end is compared too: "12a"
  // would otherwise read as 12.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return {};
  return value;
}

// "# seat 2 token 0123..."
std::optional<HostedSeat> seat_in(std::string_view line) {
  // The caller has already matched the prefix; without that check this would cut into other text.
  line.remove_prefix(seat_prefix.size());
  const auto middle = line.find(seat_middle);
  if (middle == std::string_view::npos) return {};
  const auto player = number_in<int>(line.substr(0, middle));
  const std::string_view token = line.substr(middle + seat_middle.size());
  if (!player || *player <= 0 || token.empty() ||
      token.find_first_not_of("0123456789abcdef") != std::string_view::npos) {
    return {};
  }
  return HostedSeat{*player, std::string(token)};
}

// "# key 57 typed at seat 2 as 7"
std::optional<TypedAtSeat> typed_in(std::string_view line) {
  line.remove_prefix(typed_prefix.size());
  const auto middle = line.find(typed_middle);
  // The search starts at the middle piece, so the suffix found belongs to the seat. In "57 typed
  // at seat 2 as 7" the middle is at 2 and 15 long, the suffix at 18: the seat is the 18 - 2 - 15
  // = 1 character at 17, and the number starts at 22.
  const auto suffix = line.find(typed_suffix, middle == std::string_view::npos ? 0 : middle);
  if (middle == std::string_view::npos || suffix == std::string_view::npos) return {};
  const auto index = number_in<std::size_t>(line.substr(0, middle));
  const auto player = number_in<int>(
      line.substr(middle + typed_middle.size(), suffix - middle - typed_middle.size()));
  const auto number = number_in<std::uint64_t>(line.substr(suffix + typed_suffix.size()));
  if (!index || !player || *player <= 0 || !number) return {};
  return TypedAtSeat{*index, *player, *number};
}

std::optional<std::time_t> parse_history_time(std::string_view text) {
  std::tm local{};
  std::istringstream in{std::string(text)};
  in >> std::get_time(&local, "%Y-%m-%d %H:%M:%S");
  if (in.fail()) return std::nullopt;
  // -1 lets mktime work out whether daylight saving was in force; the 0 from the initialiser would
  // put summer times an hour off. In the hour that repeats when the clocks go back, the text fits
  // two times and mktime settles on one.
  local.tm_isdst = -1;
  return std::mktime(&local);
}

}  // namespace

std::string history_time(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

std::optional<std::time_t> recorded_start(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // 19 is the length of a time as history_time() writes it, such as "2026-12-20 08:51:17"; the
  // rest of the first line is not needed.
  char start[header_prefix.size() + 19];
  const ssize_t got = ::pread(fd, start, sizeof start, 0);
  ::close(fd);
  const std::string_view read(start, got > 0 ? static_cast<std::size_t>(got) : 0);
  // A read that comes up short, or failed, cannot hold the prefix and a whole time.
  if (read.size() != sizeof start || !read.starts_with(header_prefix)) return std::nullopt;
  return parse_history_time(read.substr(header_prefix.size()));
}

HistoryWriter::HistoryWriter(std::filesystem::path path, std::time_t started,
                             const std::optional<Continued>& continued, FailureNotice notice)
    : path_(std::move(path)), notice_(std::move(notice)) {
  // O_EXCL makes an existing name an error, so a new run cannot be mixed into an older file.
  fd_ =
      ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    fail(std::strerror(errno));
    return;
  }
  // Pruning locks a run before it removes it: a run it took between the
  // open and this lock is no longer in the folder.
  struct stat opened {};
  if (!RunLock::lock(fd_, RunLock::Kind::exclusive) || ::fstat(fd_, &opened) != 0 ||
      opened.st_nlink == 0) {
    ::close(fd_);
    fd_ = -1;
    fail(std::strerror(ENOENT));
    return;
  }
  write_line(std::string(header_prefix) + history_time(started) +
             " (a key script: tickertape-duel --continue plays on from it)");
  if (failure()) {
    ::close(fd_);
    // With fd_ at -1, write_line() and sync() return at once and the destructor has nothing to
    // close. The syncer has not been started on this path either, which is why the destructor asks
    // joinable() first.
    fd_ = -1;
    discard();
    return;
  }
  // The continued game's name may be a file's, which can hold any byte: a
  // line break in it would start a line of its own and leave the history
  // unreadable. It is written as messages show it, \xHH for what is not
  // printable.
  if (continued) {
    // The shown form is kept, not the name passed in, so continued() agrees with what
    // load_history() finds in the file.
    continued_ = Continued{shown_text(continued->game), continued->key_bytes};
    write_line(std::string(continued_prefix) + continued_->game + std::string(continued_middle) +
               std::to_string(continued->key_bytes) + std::string(continued_suffix));
  }
  // The syncer leaves the leaving signals to the game's thread, whose
  // handlers write out what the game holds.
  syncer_ = start_program_thread([this] { sync_loop(); });
}

// The order matters. stopping_ is set under mutex_, so the syncer cannot miss it between testing
// its condition and falling asleep. The thread is joined before the descriptor is closed, so it
// cannot sync a closed one. sync_loop() leaves without syncing lines still pending, hence the last
// sync here.
HistoryWriter::~HistoryWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (syncer_.joinable()) syncer_.join();
  if (fd_ >= 0) {
    sync();
    ::close(fd_);
  }
}

void HistoryWriter::add_key(std::string_view token) {
  write_line(std::string(token));
  if (failure()) return;
  // Counted only once the line is written, so keys_ does not include a key that failed.
  ++keys_;
  if (when_held_ && keys_ >= held_after_) {
    sync();
    // Taken out and cleared before the call, so that it runs once and may itself call when_held()
    // without its new callback being wiped. If the sync just failed, the callback is dropped
    // without being called.
    const std::function<void()> then = std::move(when_held_);
    when_held_ = nullptr;
    if (!failure()) then();
  }
}

void HistoryWriter::when_held(std::size_t keys, std::function<void()> then) {
  // At least 1, so 0 also means the first key. The count is tested only in add_key(): when enough
  // keys are already written, the callback waits for the next one.
  held_after_ = std::max<std::size_t>(keys, 1);
  when_held_ = std::move(then);
}

bool HistoryWriter::holds_what_was_written() const {
  if (fd_ < 0 || failure()) return false;
  struct stat opened {};
  struct stat named {};
  // A path can be removed and made again under the same name. Comparing device and inode tells
  // whether the name still leads to the open file, and a link count of 0 that the file has lost
  // its last name.
  return ::fstat(fd_, &opened) == 0 && opened.st_nlink > 0 && ::stat(path_.c_str(), &named) == 0 &&
         named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

void HistoryWriter::discard() {
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

void HistoryWriter::add_join_code(std::string_view code) {
  write_line(std::string(join_code_prefix) + std::string(code));
}

void HistoryWriter::add_seat(const HostedSeat& seat) {
  write_line(std::string(seat_prefix) + std::to_string(seat.player) + std::string(seat_middle) +
             seat.token_digest);
}

void HistoryWriter::add_typed(const TypedAtSeat& typed) {
  write_line(std::string(typed_prefix) + std::to_string(typed.index) + std::string(typed_middle) +
             std::to_string(typed.player) + std::string(typed_suffix) +
             std::to_string(typed.number));
}

// Games are numbered from 1 while game_starts_ is indexed from 0: the start of game 1 is entry 0.
void HistoryWriter::add_game_start(std::time_t when) {
  const std::string written = history_time(when);
  write_line(std::string(game_prefix) + std::to_string(++games_) + std::string(game_middle) +
             written);
  // As a reader finds it: the local time written, to the second.
  if (const auto read = parse_history_time(written)) game_starts_.push_back(*read);
}

void HistoryWriter::video_mode_set(std::uint8_t mode) {
  // The switch to graphics mode is taken as the start of a game; other modes are ignored.
  if (mode == video_mode::graphics) add_game_start(std::time(nullptr));
}

void HistoryWriter::write_line(std::string line) {
  if (fd_ < 0 || failure()) return;
  line += '\n';
  // Held over the whole loop, because write() may take only part of a line and another thread's
  // bytes could then land in the middle of it.
  std::lock_guard whole(line_mutex_);
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t written = ::write(fd_, rest.data(), rest.size());
    if (written < 0) {
      // A signal that interrupts the write before any byte went out is no failure; the same rest
      // is tried again.
      if (errno == EINTR) continue;
      fail(std::strerror(errno));
      return;
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  {
    std::lock_guard lock(mutex_);
    // Set after the bytes are written, so a sync that follows the flag covers them.
    unsynced_ = true;
  }
  wake_.notify_all();
}

void HistoryWriter::sync() {
  if (fd_ < 0) return;
  if (::fdatasync(fd_) != 0) fail(std::strerror(errno));
}

void HistoryWriter::fail(const std::string& reason) {
  {
    std::lock_guard lock(mutex_);
    // Only the first reason is kept and told; later failures are usually its consequences.
    if (failure_) return;
    failure_ = reason;
  }
  // Called with mutex_ released and failure_ already set: the notice can ask failure() without a
  // deadlock, and a line it tried to write would be turned away before line_mutex_ is taken.
  if (notice_) notice_(reason);
}

std::optional<std::string> HistoryWriter::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

// Waits for something to sync, syncs it, and then lets a second pass
// before the next sync.
void HistoryWriter::sync_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return unsynced_ || stopping_; });
    if (stopping_) return;
    // Cleared before the sync, not after: a line written while fdatasync runs sets it again and so
    // gets a sync of its own.
    unsynced_ = false;
    // The disk may be slow, and write_line() needs mutex_ for each line; fail(), called from
    // sync(), takes it as well.
    lock.unlock();
    sync();
    lock.lock();
    // Only stopping_ ends this wait early. A line that comes 0.3 seconds into it is synced when
    // the second is over, but the destructor does not have to sit it out.
    wake_.wait_for(lock, sync_interval, [this] { return stopping_; });
  }
}

LoadedHistory load_history(const std::filesystem::path& path) {
  LoadedHistory history;
  // A note that does not parse is skipped and leaves the keys readable. Starts, seats and typed
  // keys add up in file order, while a later join code or continued game replaces an earlier one.
  // The number in a game line is not read: its place among the starts counts.
  const auto note_comment = [&history](std::string_view line) {
    if (line.starts_with(game_prefix)) {
      const auto from = line.find(game_middle);
      if (from != std::string_view::npos) {
        if (const auto when = parse_history_time(line.substr(from + game_middle.size()))) {
          history.game_starts.push_back(*when);
        }
      }
    } else if (line.starts_with(join_code_prefix)) {
      history.join_code = std::string(line.substr(join_code_prefix.size()));
    } else if (line.starts_with(seat_prefix)) {
      if (auto seat = seat_in(line)) history.seats.push_back(std::move(*seat));
    } else if (line.starts_with(typed_prefix)) {
      if (const auto typed = typed_in(line)) history.typed.push_back(*typed);
    } else if (line.starts_with(continued_prefix)) {
      const auto middle = line.find(continued_middle);
      const auto suffix = line.find(continued_suffix);
      if (middle != std::string_view::npos && suffix != std::string_view::npos && suffix > middle) {
        // "# continues spring: its first 120 key bytes replay it" gives the name "spring", between
        // prefix and middle, and the count 120, between middle and suffix.
        const std::string_view count = line.substr(middle + continued_middle.size(),
                                                   suffix - middle - continued_middle.size());
        std::size_t bytes = 0;
        const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), bytes);
        if (error == std::errc() && end == count.data() + count.size()) {
          history.continued = HistoryWriter::Continued{
              std::string(line.substr(continued_prefix.size(), middle - continued_prefix.size())),
              bytes};
        }
      }
    }
  };
  LoadedKeyScript read = read_key_script(path.string(), {true, note_comment});
  history.keys = std::move(read.keys);
  history.cut_off = read.cut_off;
  return history;
}

}  // namespace td
