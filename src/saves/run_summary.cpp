// SPDX-License-Identifier: GPL-3.0-or-later
#include "saves/run_summary.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "platform/whole_file.hpp"
#include "saves/save_folder.hpp"

namespace td {
namespace {

// Keeps a short text beside a run that saves replaying it. summary_of() uses that text only while
// the size and modification time in it equal the run's own; otherwise it loads the history, finds
// the games again and writes the text anew. summary_text() and parse_summary() share one layout
// and must change together, first_line being what marks it.
constexpr std::string_view first_line = "tickertape-duel run summary 1";
constexpr std::string_view last_line = "end";
// A summary larger than this is no summary of ours.
constexpr std::uintmax_t largest_summary = std::uintmax_t{1} << 30;

// A name with any byte in it, on one line and without spaces: "\xHH" for a
// backslash, a space and every byte that is not printable.
std::string escaped(std::string_view text) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (const char c : text) {
    // char may be signed: without the cast, bytes from 0x80 up would be negative, pass as below a
    // space and index outside digits.
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte == '\\' || byte >= 0x7F) {
      out += "\\x";
      // The high half of the byte comes first: a space, 0x20, gives digits 2 and 0, so "A B"
      // becomes "A\x20B". The backslash is escaped too, so a name that really contains "\x20"
      // comes back unchanged.
      out += digits[byte >> 4];
      out += digits[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> unescaped(std::string_view text) {
  if (text.find('\\') == std::string_view::npos) return std::string(text);
  std::string out;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\\') {
      out += text[at];
      continue;
    }
    unsigned value = 0;
    // An escape needs four characters, so at + 3 must still be inside the text.
    if (at + 3 >= text.size() || text[at + 1] != 'x') return std::nullopt;
    const auto [end, error] =
        std::from_chars(text.data() + at + 2, text.data() + at + 4, value, 16);
    // from_chars is content with a single digit, as in "\x2g"; the end shows whether both were
    // used.
    if (error != std::errc() || end != text.data() + at + 4) return std::nullopt;
    out += static_cast<char>(value);
    // Together with the loop's own step this passes all four characters.
    at += 3;
  }
  return out;
}

// Reads the words of one line, each a number or a name.
class Words {
 public:
  explicit Words(std::string_view line) : rest_(line) {}
  std::string_view next() {
    const auto space = rest_.find(' ');
    const std::string_view word = rest_.substr(0, space);
    // The last word leaves nothing behind, which is what done() tests. Two spaces in a row give an
    // empty word, which number() refuses but name() takes as an empty name.
    rest_ = space == std::string_view::npos ? std::string_view() : rest_.substr(space + 1);
    return word;
  }
  template <class Number>
  bool number(Number& value) {
    const std::string_view word = next();
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    return error == std::errc() && end == word.data() + word.size() && !word.empty();
  }
  bool name(std::string& value) {
    auto text = unescaped(next());
    if (!text) return false;
    value = std::move(*text);
    return true;
  }
  bool done() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

// The file's bytes in one read of its size (never through a link).
std::optional<std::string> read_small_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  std::optional<std::string> text;
  // The size is checked before memory is set aside for it, and only a regular file has a size that
  // tells how much there is to read.
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
      static_cast<std::uintmax_t>(status.st_size) <= largest_summary) {
    text.emplace(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t got = 0;
    while (got < text->size()) {
      const ssize_t read = ::read(fd, text->data() + got, text->size() - got);
      if (read < 0 && errno == EINTR) continue;
      if (read <= 0) break;
      got += static_cast<std::size_t>(read);
    }
    // A file that shrank after fstat, or failed midway, gives nothing rather than a text padded
    // with zero bytes.
    if (got != text->size()) text.reset();
  }
  ::close(fd);
  return text;
}

// The summary of a history read back: its games as the listing finds them.
RunSummary summarised(const LoadedHistory& history, std::time_t last_written) {
  // Size and modification time are left for the caller, who holds the stamp.
  RunSummary summary = summary_of_games(games_in(history.keys), history.game_starts, last_written);
  summary.cut_off = history.cut_off;
  summary.continued = history.continued;
  return summary;
}

}  // namespace

// The order of the lines is part of the layout: parse_summary() wants the run line before the
// rest, the continued game before any game, players after their own game and the end line last.
std::string summary_text(const RunSummary& summary) {
  std::string text = std::string(first_line) + '\n';
  text += "run " + std::to_string(summary.size) + ' ' + std::to_string(summary.modified) + ' ' +
          (summary.cut_off ? "cut-off" : "whole") + '\n';
  if (summary.continued) {
    text += "continues " + std::to_string(summary.continued->key_bytes) + ' ' +
            escaped(summary.continued->game) + '\n';
  }
  for (const SummarisedGame& saved : summary.games) {
    const GameInRun& game = saved.game;
    text += "game " + std::to_string(game.number) + ' ' + std::to_string(game.first_byte) + ' ' +
            std::to_string(game.key_bytes) + ' ' + std::to_string(game.rounds) + ' ' +
            std::to_string(saved.last_played) + '\n';
    for (const PlayerWorth& player : game.players) {
      // Totals are written as whole cents, and the escaped name stays one word, so the reader can
      // split the line at spaces.
      text += "player " + std::to_string(amount_in_cents(player.total)) + ' ' +
              escaped(player.name) + '\n';
    }
  }
  text += std::string(last_line) + '\n';
  return text;
}

std::optional<RunSummary> parse_summary(std::string_view text) {
  RunSummary summary;
  // Every game has a line of its own and one for each of its players.
  summary.games.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) / 2);
  bool ended = false;
  bool run_told = false;
  std::size_t line_number = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos || ended) return std::nullopt;  // cut off, or more after
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line_number++ == 0) {
      if (line != first_line) return std::nullopt;
      continue;
    }
    Words words(line);
    const std::string_view kind = words.next();
    // Stays false for an unknown kind and for a known one out of its place, such as a second run
    // line or a player before any game; the check below the chain then refuses the whole text.
    bool read = false;
    if (kind == "run" && !run_told) {
      const bool numbers = words.number(summary.size) && words.number(summary.modified);
      const std::string_view whole = words.next();
      read = numbers && (whole == "whole" || whole == "cut-off");
      summary.cut_off = whole == "cut-off";
      run_told = true;
    } else if (kind == "continues" && run_told && summary.games.empty() && !summary.continued) {
      HistoryWriter::Continued continued;
      read = words.number(continued.key_bytes) && words.name(continued.game);
      summary.continued = continued;
    } else if (kind == "game" && run_told) {
      SummarisedGame saved;
      std::int64_t last_played = 0;
      read = words.number(saved.game.number) && words.number(saved.game.first_byte) &&
             words.number(saved.game.key_bytes) && words.number(saved.game.rounds) &&
             words.number(last_played);
      saved.last_played = static_cast<std::time_t>(last_played);
      summary.games.push_back(std::move(saved));
    } else if (kind == "player" && !summary.games.empty()) {
      std::uint64_t cents = 0;
      PlayerWorth player;
      read = words.number(cents) && words.name(player.name);
      player.total = amount_from_cents(cents);
      summary.games.back().game.players.push_back(std::move(player));
    } else if (kind == last_line && run_told) {
      // Once this is set, the test at the top of the loop refuses any further line.
      read = ended = true;
    }
    // Words left over make a line invalid too, even when those before them read well.
    if (!read || !words.done()) return std::nullopt;
  }
  // Without its end line the text, an empty one included, counts as incomplete.
  if (!ended) return std::nullopt;
  return summary;
}

RunSummary summary_of_games(std::vector<GameInRun> games,
                            const std::vector<std::time_t>& game_starts, std::time_t last_written) {
  RunSummary summary;
  summary.games.reserve(games.size());
  for (GameInRun& game : games) {
    // Numbers start at 1 and indexes at 0, so a game's number is the index of the next game's
    // start, taken as this game's end. With starts 100 and 250 and a last write at 400, game 1
    // ends at 250; game 2 finds no entry 2 and gets 400.
    const auto next_start = static_cast<std::size_t>(game.number);
    const std::time_t ended =
        next_start < game_starts.size() ? game_starts[next_start] : last_written;
    summary.games.push_back({std::move(game), ended});
  }
  return summary;
}

std::optional<WholeFileFailure> write_summary(const std::filesystem::path& run,
                                              const RunSummary& summary,
                                              const WholeFileWatch& watch) {
  return replace_file_whole(SaveFolder::summary_of(run), summary_text(summary), 0600, watch);
}

std::optional<RunFileStamp> stamp_of(const std::filesystem::path& run) {
  struct stat status {};
  if (::lstat(run.c_str(), &status) != 0) return std::nullopt;
  // The time is kept twice: in nanoseconds to notice a change within the same second (2 s and 5 ns
  // give 2000000005), and in seconds as the time the last game was played.
  return RunFileStamp{
      static_cast<std::uintmax_t>(status.st_size),
      static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec,
      status.st_mtime};
}

RunSummary summary_of(const std::filesystem::path& run) {
  // Taken before the history is read. If the run grows meanwhile, the summary carries the older
  // stamp, does not match next time and is made again.
  const std::optional<RunFileStamp> stamp = stamp_of(run);
  if (stamp) {
    if (const auto text = read_small_file(SaveFolder::summary_of(run))) {
      if (auto summary = parse_summary(*text);
          summary && summary->size == stamp->size && summary->modified == stamp->modified) {
        return std::move(*summary);
      }
    }
  }
  // Stale, corrupt or missing: this run alone is replayed.
  const LoadedHistory history = load_history(run);
  // Without a stamp there is no time to give the last game, so it gets 0, and the summary is
  // returned without being written.
  RunSummary summary = summarised(history, stamp ? stamp->modified_seconds : 0);
  if (stamp) {
    summary.size = stamp->size;
    summary.modified = stamp->modified;
    // A summary that cannot be written is made again the next time.
    write_summary(run, summary);
  }
  return summary;
}

}  // namespace td
