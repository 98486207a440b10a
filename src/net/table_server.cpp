// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/table_server.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "net/host_network.hpp"
#include "net/join_code.hpp"
#include "net/machine_addresses.hpp"
#include "net/table.hpp"
#include "net/table_path.hpp"
#include "net/tls_context.hpp"
#include "platform/program_thread.hpp"

namespace td::net {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr std::string_view open_file_ending = ".keys";
constexpr std::string_view closed_file_ending = ".closed";
constexpr std::string_view history_heading = "# tickertape-duel table ";

// A table's code as its file is named and its map is keyed: the eight
// characters, no dash.
std::string code_key(std::string_view code) { return normalise_join_code(code); }

std::string label_text(std::string_view name) {
  std::string label(name);
  for (char& c : label) {
    if (c == ' ') c = '_';
  }
  return label;
}

// Appends a line to a file, whole or not at all as far as the program can
// tell; false when it could not.
bool append_line(const std::filesystem::path& file, const std::string& line) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  return ::close(fd) == 0 && written == line.size();
}

bool sync_file(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  return ::close(fd) == 0 && synced;
}

// Syncs the histories handed to it in a thread of its own, so that the
// network's loop never waits for the disk; stopped, it syncs what it
// still has first.
class HistorySyncer {
 public:
  HistorySyncer() : thread_(start_program_thread([this] { run(); })) {}
  ~HistorySyncer() { stop(); }
  HistorySyncer(const HistorySyncer&) = delete;
  HistorySyncer& operator=(const HistorySyncer&) = delete;

  void hand_over(std::vector<std::filesystem::path> files) {
    if (files.empty()) return;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      for (auto& file : files) pending_.push_back(std::move(file));
    }
    wake_.notify_one();
  }

  void stop() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
      if (pending_.empty()) return;  // stopping, and nothing left to sync
      std::vector<std::filesystem::path> files;
      files.swap(pending_);
      lock.unlock();
      for (const auto& file : files) sync_file(file);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::filesystem::path> pending_;
  bool stopping_ = false;
  std::thread thread_;
};

// A table's history as the state folder keeps it: a key script whose
// comments say the table's code and players, its seats, and who typed
// each key.
struct KeptTable {
  TableSettings settings;
  bool complete = false;
};

// The lines of a history written whole; a last line cut short (the
// server killed as it wrote) is cut off the file, so that the next key
// written starts a line of its own.
std::vector<std::string> whole_lines(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t whole = text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1;
  if (whole < text.size()) {
    std::error_code ignored;
    std::filesystem::resize_file(file, whole, ignored);
  }
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < whole;) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

std::optional<KeptTable> read_history(const std::filesystem::path& file) {
  const std::vector<std::string> lines = whole_lines(file);
  if (lines.empty() || !lines.front().starts_with(history_heading)) return std::nullopt;
  KeptTable kept;
  {
    std::istringstream heading(lines.front().substr(history_heading.size()));
    std::string code, players_word;
    int players = 1;
    heading >> code >> players_word >> players;
    const auto chosen = chosen_join_code(code);
    if (!chosen || players_word != "players" || players < 1) return std::nullopt;
    kept.settings.code = *chosen;
    kept.settings.players = players;
  }
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.starts_with("# seat ")) {
      std::istringstream seat(line.substr(7));
      KeptSeat kept_seat;
      seat >> kept_seat.player >> kept_seat.token_digest;
      if (kept_seat.player > 0 && !kept_seat.token_digest.empty())
        kept.settings.seats.push_back(kept_seat);
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    // "TOKEN # PLAYER NUMBER": the key, who typed it and its number.
    const std::size_t mark = line.find(" # ");
    Entry entry{line.substr(0, mark), 0};
    if (mark != std::string::npos) {
      std::istringstream typed(line.substr(mark + 3));
      std::uint64_t number = 0;
      typed >> entry.player >> number;
      if (entry.player > 0 && number > 0) {
        std::uint64_t& last = kept.settings.last_numbers[entry.player];
        last = std::max(last, number);
      }
    }
    kept.settings.history.push_back(std::move(entry));
  }
  kept.complete = true;
  return kept;
}

std::optional<std::chrono::system_clock::time_point> last_written(
    const std::filesystem::path& file) {
  std::error_code error;
  const auto written = std::filesystem::last_write_time(file, error);
  if (error) return std::nullopt;
  return std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      std::chrono::file_clock::to_sys(written));
}

// A closed table's history: named CODE.closed for a code a table could
// have, and headed as the server heads a history.
bool is_closed_history(const std::filesystem::path& file) {
  const std::string stem = file.stem().string();
  const auto chosen = chosen_join_code(stem);
  if (!chosen || code_key(*chosen) != stem) return false;
  std::ifstream in(file, std::ios::binary);
  std::string heading(history_heading.size(), '\0');
  in.read(heading.data(), static_cast<std::streamsize>(heading.size()));
  return in && heading == history_heading;
}

}  // namespace

std::string metrics_text(const ServerFigures& figures) {
  std::string text;
  const auto gauge = [&text](const char* name, const char* help, std::uint64_t value) {
    text += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " gauge\n" + name +
            " " + std::to_string(value) + "\n";
  };
  gauge("tickertape_tables", "Tables open.", static_cast<std::uint64_t>(figures.tables));
  gauge("tickertape_players", "Players connected at the tables.",
        static_cast<std::uint64_t>(figures.players));
  gauge("tickertape_watchers", "Watchers connected at the tables.",
        static_cast<std::uint64_t>(figures.watchers));
  text +=
      "# HELP tickertape_keys_total Keys stamped since the server started.\n"
      "# TYPE tickertape_keys_total counter\n"
      "tickertape_keys_total " +
      std::to_string(figures.keys) + "\n";
  text +=
      "# HELP tickertape_messages_dropped_total Players' messages not passed on.\n"
      "# TYPE tickertape_messages_dropped_total counter\n";
  for (std::size_t i = 0; i < fault_count; ++i) {
    text += "tickertape_messages_dropped_total{reason=\"" +
            label_text(fault_name(static_cast<Fault>(i))) + "\"} " +
            std::to_string(figures.dropped[i]) + "\n";
  }
  text +=
      "# HELP tickertape_wrong_codes_total Hellos with a code of no table.\n"
      "# TYPE tickertape_wrong_codes_total counter\n"
      "tickertape_wrong_codes_total " +
      std::to_string(figures.wrong_codes) + "\n";
  text +=
      "# HELP tickertape_connections_refused_total Connections and tables turned away, by the "
      "limit they met.\n"
      "# TYPE tickertape_connections_refused_total counter\n";
  for (const auto& [limit, count] : figures.refused) {
    text += "tickertape_connections_refused_total{reason=\"" + limit + "\"} " +
            std::to_string(count) + "\n";
  }
  return text;
}

// The server's side on its network thread: the listening front (a host's
// network that seats nobody itself, for the admission of connections and
// the pages) and the tables it routes to.
struct TableServer::Front final : TableRouter {
  explicit Front(const ServerSettings& s) : settings(s) {}

  ServerSettings settings;
  GameHost::Network network;
  std::map<std::string, std::unique_ptr<Table>> tables;
  // Tables closed whose connections may still be ending.
  std::vector<std::unique_ptr<Table>> closing;
  std::unordered_map<std::string, std::deque<Clock::time_point>> opened_by;
  std::unordered_map<std::string, std::vector<std::weak_ptr<HostConnection>>> connections_of;
  std::set<std::string> unsynced;  // codes of the tables written since the last sync
  bool folder_unsynced = false;
  std::set<std::string> failing;  // tables whose history could not be written
  std::uint64_t keys = 0;
  std::array<std::uint64_t, fault_count> dropped_before{};  // of the tables closed
  std::uint64_t wrong_before = 0;
  std::map<std::string, std::uint64_t> refusals;
  std::size_t resumed = 0;
  std::uint16_t port = 0;
  asio::steady_timer sync_timer{network.io};
  asio::steady_timer sweep_timer{network.io};
  HistorySyncer syncer;
  std::thread thread;
  std::future<void> loop_done;

  void tell(const ServerNotice& notice) const {
    if (settings.notice) settings.notice(notice);
  }

  std::filesystem::path file_of(const std::string& key, std::string_view ending) const {
    return settings.state / (key + std::string(ending));
  }

  void write_line(const Table& table, const std::string& line) {
    const std::string key = code_key(table.code());
    if (!append_line(file_of(key, open_file_ending), line + '\n')) {
      if (failing.insert(key).second) {
        tell({ServerNotice::Kind::history_failed, table.code(), "", "", std::strerror(errno)});
      }
      return;
    }
    unsynced.insert(key);
  }

  Table& add_table(const TableSettings& table_settings) {
    auto table = std::make_unique<Table>(
        network.io, table_settings,
        [this](const Table& at, const Entry& entry, std::uint64_t number) {
          ++keys;
          write_line(at, entry.token + " # " + std::to_string(entry.player) + " " +
                             std::to_string(number));
        },
        [this](const Table& at) {
          tell({ServerNotice::Kind::table_ended, at.code(), "", "", ""});
        });
    Table& added = *table;
    added.network().seat_book = [this, &added](const KeptSeat& seat) {
      write_line(added, "# seat " + std::to_string(seat.player) + " " + seat.token_digest);
    };
    tables[code_key(table_settings.code)] = std::move(table);
    return added;
  }

  TableSettings table_settings(std::string code, int players) const {
    TableSettings table;
    table.code = std::move(code);
    table.players = players;
    table.most_players = settings.limits.typists;
    table.most_watchers = settings.limits.watchers;
    table.timings = settings.timings;
    table.connections = settings.connections;
    table.code_tries = settings.code_tries;
    table.clock = settings.clock;
    return table;
  }

  void resume_tables() {
    std::error_code error;
    for (const auto& found : std::filesystem::directory_iterator(settings.state, error)) {
      const std::filesystem::path file = found.path();
      if (file.extension() != open_file_ending) continue;
      const auto written = last_written(file);
      const std::optional<KeptTable> kept = read_history(file);
      if (!kept || code_key(kept->settings.code) != file.stem().string()) continue;
      TableSettings resumed_settings = table_settings(kept->settings.code, kept->settings.players);
      resumed_settings.history = kept->settings.history;
      resumed_settings.seats = kept->settings.seats;
      resumed_settings.last_numbers = kept->settings.last_numbers;
      // Nobody has been at it since its history was last written: a
      // restart does not make an idle table new.
      resumed_settings.last_seen = written;
      add_table(resumed_settings);
      ++resumed;
      tell({ServerNotice::Kind::table_resumed, kept->settings.code, "", "", ""});
    }
  }

  void refuse_count(const std::string& address, const std::string& limit) {
    ++refusals[limit];
    tell({ServerNotice::Kind::refused, "", address, limit, ""});
  }

  static Page text_page(int status, std::string body) {
    return Page{status, "text/plain; charset=utf-8", std::move(body)};
  }

  std::optional<Page> page(std::string_view path, const std::string& address) override {
    if (path == "/healthz") return text_page(200, "ok\n");
    if (path == "/metrics") {
      return Page{200, "text/plain; version=0.0.4; charset=utf-8", metrics_text(figures())};
    }
    const std::optional<TableRequest> asked = table_request(path, most_typists);
    if (!asked || asked->what != TableRequest::What::keys) return std::nullopt;
    // The code is the invitation: guessing at codes by their keys is
    // slowed down as wrong codes in a hello are, and a wrong one is told
    // no more than that.
    const Clock::time_point now = Clock::now();
    if (const auto wait = network.code_tries.wait_before_try(address, now)) {
      network.count([](HostCounts& c) { ++c.code_too_soon; });
      const auto seconds = std::chrono::ceil<std::chrono::seconds>(*wait).count();
      refuse_count(address, "wrong-codes");
      return text_page(429, "Too many wrong codes from this address; try again in " +
                                std::to_string(seconds) + " s (limit wrong-codes).\n");
    }
    const auto found = tables.find(asked->code);
    if (found == tables.end()) {
      network.code_tries.wrong(address, now);
      network.count([](HostCounts& c) { ++c.wrong_code; });
      return text_page(404, "No table here has that code.\n");
    }
    network.code_tries.right(address);
    return text_page(200, found->second->key_script());
  }

  // A refusal says in words what was refused, and names the limit met
  // as its setting does.
  Seating refusal(const std::string& address, const std::string& limit, int status,
                  const std::string& words) {
    refuse_count(address, limit);
    return Seating{nullptr, false, text_page(status, words + " (limit " + limit + ").\n")};
  }

  int connections_from(const std::string& address) {
    auto& held = connections_of[address];
    std::erase_if(held, [](const std::weak_ptr<HostConnection>& weak) { return weak.expired(); });
    const int count = static_cast<int>(held.size());
    if (count == 0) connections_of.erase(address);
    return count;
  }

  Seating seating(std::string_view target, const std::string& address) override {
    const std::optional<TableRequest> asked = table_request(target, most_typists);
    if (!asked || asked->what == TableRequest::What::keys) {
      return Seating{nullptr, false, text_page(404, "Not here.\n")};
    }
    if (connections_from(address) >= settings.limits.connections_per_address) {
      return refusal(address, "connections-per-address", 503,
                     "This address has its " +
                         std::to_string(settings.limits.connections_per_address) +
                         " connections at most");
    }
    const bool watching = asked->what == TableRequest::What::watch;
    const std::optional<int> opening = asked->opening;
    const auto found = tables.find(asked->code);
    if (opening) {
      // Every opening counts against the address's openings, a code taken
      // too, so that nobody finds the codes in use by opening them.
      if (*opening > settings.limits.typists) {
        return refusal(
            address, "typists", 503,
            "A table has " + std::to_string(settings.limits.typists) + " players at most");
      }
      if (const auto full = open_refusal(address, asked->code)) return *full;
      if (found != tables.end()) {
        return Seating{nullptr, false, text_page(409, "A table has that code already.\n")};
      }
      const std::string shown = *chosen_join_code(asked->code);
      Table& table = add_table(table_settings(shown, *opening));
      write_line(table, std::string(history_heading) + asked->code + " players " +
                            std::to_string(*opening));
      folder_unsynced = true;
      tell({ServerNotice::Kind::table_opened, shown, address, "", ""});
      return Seating{&table.network(), false, {}};
    }
    // A code of no table is a wrong code: the front's network, whose code
    // no hello can give, answers it late, as a host does.
    if (found == tables.end()) return Seating{&network, watching, {}};
    Table& table = *found->second;
    if (table.ended()) {
      return Seating{nullptr, false, text_page(410, "The table's game has ended.\n")};
    }
    if (watching && table.watchers() >= settings.limits.watchers) {
      return refusal(
          address, "watchers", 503,
          "The table has its " + std::to_string(settings.limits.watchers) + " watchers at most");
    }
    if (!watching && table.players_here() >= settings.limits.typists) {
      return refusal(
          address, "typists", 503,
          "The table has its " + std::to_string(settings.limits.typists) + " players at most");
    }
    return Seating{&table.network(), watching, {}};
  }

  // Only tables in play count towards the server's tables: when it has
  // them all, the ended tables that nobody is at make room, closed as
  // idle ones are (their histories kept), the longest unseen first; never
  // the table of the code asked for, which is told as taken.
  bool room_for_a_table(const std::string& asked) {
    if (static_cast<int>(tables.size()) < settings.limits.tables) return true;
    auto done_with = tables.end();
    for (auto it = tables.begin(); it != tables.end(); ++it) {
      Table& table = *it->second;
      if (it->first == asked) continue;
      if (!table.ended() || table.players_here() + table.watchers() > 0) continue;
      if (done_with == tables.end() || table.last_seen() < done_with->second->last_seen()) {
        done_with = it;
      }
    }
    if (done_with == tables.end()) return false;
    close_table(done_with, settings.clock(), ServerNotice::Kind::table_made_room);
    return true;
  }

  std::optional<Seating> open_refusal(const std::string& address, const std::string& asked) {
    if (!room_for_a_table(asked)) {
      return refusal(
          address, "tables", 503,
          "The server has its " + std::to_string(settings.limits.tables) + " tables at most");
    }
    const Clock::time_point now = Clock::now();
    if (!opened_by.contains(address) && opened_by.size() >= settings.limits.most_addresses) {
      std::erase_if(opened_by, [now](const auto& item) {
        return item.second.empty() || now - item.second.back() >= std::chrono::hours(1);
      });
    }
    auto& opened = opened_by[address];
    while (!opened.empty() && now - opened.front() >= std::chrono::hours(1)) opened.pop_front();
    if (static_cast<int>(opened.size()) >= settings.limits.tables_per_address_hour) {
      return refusal(address, "tables-per-hour", 429,
                     "This address has opened its " +
                         std::to_string(settings.limits.tables_per_address_hour) +
                         " tables this hour");
    }
    opened.push_back(now);
    return std::nullopt;
  }

  void took(const std::string& address, std::weak_ptr<HostConnection> connection) override {
    connections_of[address].push_back(std::move(connection));
  }

  void refused(const std::string& address, std::string_view limit) override {
    refuse_count(address, std::string(limit));
  }

  ServerFigures figures() const {
    ServerFigures f;
    f.tables = static_cast<int>(tables.size());
    f.keys = keys;
    f.dropped = dropped_before;
    f.wrong_codes = wrong_before;
    const auto add_counts = [&f](const HostCounts& counts) {
      for (std::size_t i = 0; i < fault_count; ++i)
        f.dropped[i] += static_cast<std::uint64_t>(counts.dropped[i]);
      f.wrong_codes += static_cast<std::uint64_t>(counts.wrong_code);
    };
    add_counts(network.mail.look([](const auto&, const HostShared& s) { return s.counts; }));
    for (const auto& [code, table] : tables) {
      f.players += table->players_here();
      f.watchers += table->watchers();
      add_counts(table->counts());
    }
    for (const auto& [limit, count] : refusals) f.refused.emplace_back(limit, count);
    return f;
  }

  // Every history written is on disk within the sync time: the files
  // written since the last time are handed to the syncer.
  void sync_histories() {
    std::vector<std::filesystem::path> files;
    for (const std::string& key : unsynced) files.push_back(file_of(key, open_file_ending));
    unsynced.clear();
    if (folder_unsynced) files.push_back(settings.state);
    folder_unsynced = false;
    syncer.hand_over(std::move(files));
  }

  void sync_every_while() {
    sync_timer.expires_after(settings.times.sync);
    sync_timer.async_wait([this](boost::system::error_code error) {
      if (error) return;
      sync_histories();
      sync_every_while();
    });
  }

  // Tables nobody has been at for the idle time are closed; the histories
  // of tables closed longer ago than the removal time are removed.
  void sweep() {
    const auto now = settings.clock();
    for (auto it = tables.begin(); it != tables.end();) {
      if (now - it->second->last_seen() < settings.times.idle_close) {
        ++it;
        continue;
      }
      it = close_table(it, now, ServerNotice::Kind::table_closed);
    }
    // A closed table goes once none of its connections is left.
    std::erase_if(closing, [](const std::unique_ptr<Table>& table) {
      return std::all_of(table->network().open.begin(), table->network().open.end(),
                         [](const std::weak_ptr<HostConnection>& weak) { return weak.expired(); });
    });
    remove_old_histories();
  }

  // A closed table's history is kept as CODE.closed, its time of writing
  // the time it was closed, so that the removal time counts from then.
  std::map<std::string, std::unique_ptr<Table>>::iterator close_table(
      std::map<std::string, std::unique_ptr<Table>>::iterator it,
      std::chrono::system_clock::time_point now, ServerNotice::Kind why) {
    Table& table = *it->second;
    const HostCounts counts = table.counts();
    for (std::size_t i = 0; i < fault_count; ++i)
      dropped_before[i] += static_cast<std::uint64_t>(counts.dropped[i]);
    wrong_before += static_cast<std::uint64_t>(counts.wrong_code);
    table.shut();
    const std::filesystem::path closed = file_of(it->first, closed_file_ending);
    std::error_code ignored;
    std::filesystem::rename(file_of(it->first, open_file_ending), closed, ignored);
    std::filesystem::last_write_time(closed, std::chrono::file_clock::from_sys(now), ignored);
    unsynced.erase(it->first);
    syncer.hand_over({closed});
    folder_unsynced = true;
    tell({why, table.code(), "", "", ""});
    closing.push_back(std::move(it->second));
    return tables.erase(it);
  }

  // Only the server's own closed histories are removed: a file named for
  // a table's code, that begins as a history does. Whatever else is in the
  // folder is the operator's.
  void remove_old_histories() {
    std::error_code error;
    const auto now = settings.clock();
    for (const auto& found : std::filesystem::directory_iterator(settings.state, error)) {
      const std::filesystem::path& file = found.path();
      std::error_code ignored;
      if (file.extension() != closed_file_ending || !found.is_regular_file(ignored)) continue;
      const auto written = last_written(file);
      if (!written || now - *written < settings.times.remove_after) continue;
      if (!is_closed_history(file)) continue;
      std::filesystem::remove(file, ignored);
    }
  }

  void sweep_every_while() {
    sweep_timer.expires_after(settings.times.sweep);
    sweep_timer.async_wait([this](boost::system::error_code error) {
      if (error) return;
      sweep();
      sweep_every_while();
    });
  }

  void shut_down() {
    sync_timer.cancel();
    sweep_timer.cancel();
    network.shut_down();
    for (const auto& [code, table] : tables) table->shut();
    for (const auto& table : closing) table->shut();
    sync_histories();
  }
};

TableServer::TableServer(const ServerSettings& settings)
    : front_(std::make_unique<Front>(settings)) {
  Front& front = *front_;
  GameHost::Network& net = front.network;
  std::filesystem::create_directories(settings.state);
  // The front seats nobody: no hello's code is empty.
  net.code.clear();
  net.timings = settings.timings;
  net.admission = Admission(settings.connections);
  net.code_tries = CodeTries(settings.code_tries);
  net.router = &front;
  net.site = SiteFiles::load(settings.site);
  if (settings.tls) net.tls = host_tls(*settings.tls);
  front.resume_tables();
  const tcp::endpoint bound = listen_on(net.io, net.acceptor, settings.address);
  net.address = NetAddress{bound.address().to_string(), bound.port()}.text();
  front.port = bound.port();
  std::vector<std::string> names = settings.names.value_or(machine_names());
  names.push_back(bound.address().to_string());
  net.names = OwnNames(std::move(names), bound.port());
  if (settings.public_url) net.names.add_public(*settings.public_url);
  net.accept();
  front.sync_every_while();
  front.sweep_every_while();
  const auto ran_out = std::make_shared<std::promise<void>>();
  front.loop_done = ran_out->get_future();
  front.thread = start_program_thread([&net, ran_out] {
    net.io.run();
    ran_out->set_value();
  });
}

TableServer::~TableServer() {
  Front& front = *front_;
  GameHost::Network& net = front.network;
  asio::post(net.io, [&front] { front.shut_down(); });
  if (front.loop_done.valid() &&
      front.loop_done.wait_for(net.timings.finish) == std::future_status::timeout) {
    net.io.stop();
  }
  if (front.thread.joinable()) front.thread.join();
  front.sync_histories();
  // Every history on disk before the server is gone.
  front.syncer.stop();
}

std::string TableServer::address() const { return front_->network.address; }

std::uint16_t TableServer::port() const { return front_->port; }

std::size_t TableServer::tables_resumed() const { return front_->resumed; }

}  // namespace td::net
