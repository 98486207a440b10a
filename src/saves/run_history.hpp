// SPDX-License-Identifier: GPL-3.0-or-later
// A run's history: every key the game read, one key-script line each, in
// the run's file of the save folder. It is written as the game is played and
// reaches the disk within a second, and it is read back to list, continue
// and chart the games of the run.
#pragma once

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/game_events.hpp"
#include "platform/key_script.hpp"
#include "platform/scripted_keys.hpp"
#include "platform/user_error.hpp"

namespace td {

// A hosted run's seat, whose player may come back to a host that
// continues the run: its number and the digest of its secret token (a run
// written before seats were kept so holds the token itself).
struct HostedSeat {
  int player = 0;
  std::string token_digest;
};
// A key of a hosted run that a player typed: the key's index among the
// run's keys (whole keys, from 0), the player's seat and the number the
// player gave the key.
struct TypedAtSeat {
  std::size_t index = 0;
  int player = 0;
  std::uint64_t number = 0;
};

// Writing a history. Every line goes to the file at once (so that neither a
// crash nor kill -9 loses it) and a helper thread syncs the file to the disk
// at most once a second while lines come (so that a power cut loses at most
// the last second). A failed write stops the history and keeps its reason.
class HistoryWriter : public KeySink, public GameEvents {
 public:
  // Starts a new file, which must not exist yet, and holds it locked while
  // it is open (so that no pruning removes it). A file whose first line
  // cannot be written is removed again: no run is left empty. continued: when the run
  // continues a saved game, that game's name and how many key bytes at the
  // start of this history replay it.
  struct Continued {
    std::string game;
    std::size_t key_bytes;
    friend bool operator==(const Continued&, const Continued&) = default;
  };
  // notice: told the reason of the first failure, from whichever thread
  // meets it.
  HistoryWriter(std::filesystem::path path, std::time_t started,
                const std::optional<Continued>& continued = std::nullopt,
                FailureNotice notice = {});
  ~HistoryWriter() override;
  HistoryWriter(const HistoryWriter&) = delete;
  HistoryWriter& operator=(const HistoryWriter&) = delete;

  // One key-script token, as its own line.
  void add_key(std::string_view token);
  // The run is hosted for players elsewhere with this join code, which a
  // host that continues it keeps.
  void add_join_code(std::string_view code);
  // A seat of the hosted run and a key typed at one, for a host that
  // continues it; a seat may be added from any thread.
  void add_seat(const HostedSeat& seat);
  void add_typed(const TypedAtSeat& typed);
  // A new game of the run starts (after the start of the program or a restart).
  void add_game_start(std::time_t when);
  // The number of the run's latest game, from 1, and of the keys written.
  int games() const { return games_; }
  std::size_t keys() const { return keys_; }
  // Calls then once, as soon as the first keys are written and synced to
  // the disk without a failure (the replayed keys of a continued game, or
  // the first key): what may be done only once the run holds its keys, as
  // pruning the older runs. Never after a write failed.
  void when_held(std::size_t keys, std::function<void()> then);
  // Whether the file still holds every key written: no write failed and
  // the run's name is still the file that was written.
  bool holds_what_was_written() const;
  // Removes the file of a run that turned out to hold no keys.
  void discard();

  // As the recorder's sink: every key; as the game's events: every start.
  void record(std::string_view token) override { add_key(token); }
  void video_mode_set(std::uint8_t mode) override;
  // Syncs what was written, now.
  void sync();

  const std::filesystem::path& path() const { return path_; }
  // What the file says of itself, as a reader of it finds it: the game it
  // continues (its name as written) and when each game started.
  const std::optional<Continued>& continued() const { return continued_; }
  const std::vector<std::time_t>& game_starts() const { return game_starts_; }
  // Why writing stopped, if it did: the system's reason ("No space left on
  // device").
  std::optional<std::string> failure() const;

 private:
  void write_line(std::string line);
  void fail(const std::string& reason);
  void sync_loop();

  std::filesystem::path path_;
  FailureNotice notice_;
  int fd_ = -1;
  int games_ = 0;
  std::size_t keys_ = 0;
  std::size_t held_after_ = 0;
  std::function<void()> when_held_;
  std::optional<Continued> continued_;
  std::vector<std::time_t> game_starts_;

  std::mutex line_mutex_;  // each line written whole, whichever thread writes it
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool unsynced_ = false;
  bool stopping_ = false;
  std::optional<std::string> failure_;
  std::thread syncer_;
};

// A history read back.
struct LoadedHistory {
  KeyScript keys;                        // every key byte, in order
  std::vector<std::time_t> game_starts;  // when each game of the run started
  std::optional<HistoryWriter::Continued> continued;
  std::optional<std::string> join_code;  // the last the run was hosted with
  std::vector<HostedSeat> seats;         // of the hosted run
  std::vector<TypedAtSeat> typed;        // its keys typed at the seats
  bool cut_off = false;                  // the last line was written in part, and is left out
};

// Reads a history; throws KeyScriptError when it cannot be read or is not
// a key script.
LoadedHistory load_history(const std::filesystem::path& path);

// The start a history records in its first line; nothing when that line
// is not a history's (or the file cannot be read). Never through a link.
std::optional<std::time_t> recorded_start(const std::filesystem::path& path);

// The local time as the histories write it: "2026-12-20 08:51:17".
std::string history_time(std::time_t when);

}  // namespace td
