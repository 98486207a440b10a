// SPDX-License-Identifier: GPL-3.0-or-later
// Measures a table server on this machine: starts `tickertape-duel
// --serve` of its own on loopback, opens N tables of P bot players each,
// and has every bot type a key every 2 s (the bots of a table in turn,
// their keys spread over the 2 s, and the tables' turns spread over the
// 2 s too, as tables played apart do not type in step). A key's time to all is from the moment
// its typist sends it to the moment the last player of its table has it
// stamped. Every bot has at most one key in flight and types a letter of
// its own, so that each stamped key names its typist. Loopback only; every
// loop ends by the run's deadline. Each bot comes from a loopback address
// of its own (127.1.0.0/16).
//
//   measure-server [--game BINARY] [--tables N] [--players P] [--seconds S] [--in-step]
//                  [--restart]
//
// --in-step has every table's bots type at the same moments instead, the
// worst case: a burst of a key at every table at once. --restart then
// kills the server (SIGKILL) and starts it again on the same state; every
// bot comes back to its seat as a player does (trying every 100 ms) and
// types at once, and a line before the last says how long until the
// server serves again and until a key typed since reaches every player of
// every table:
//   restart serving again after X s, every table playing again after Y s (N of M tables)
//
// It ends with one line:
//   tables N players M keys K key-to-all p50 X ms p99 Y ms server-rss Z KiB server-cpu C%
// where server-rss is the server's resident memory at the end, and
// server-cpu its processor time over the measured seconds. The exit status
// is 1 when a bot could not take its seat or a key never reached everyone.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/join_code.hpp"
#include "net/net_protocol.hpp"
#include "net/table_path.hpp"
#include "support/game_child.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
template <typename T>
using Task = asio::awaitable<T>;

constexpr auto key_every = 2s;
constexpr auto seat_time = 60s;     // every bot seated by then, or the run fails
constexpr auto restart_time = 60s;  // every table playing again by then, or the run fails

struct Settings {
  std::filesystem::path game;
  int tables = 10;
  int players = 4;
  int seconds = 20;
  bool in_step = false;  // every table's bots type at the same moments
  bool restart = false;  // then the server killed and started again
};

[[noreturn]] void usage() {
  std::cerr << "usage: measure-server [--game BINARY] [--tables N] [--players P] [--seconds S] "
               "[--in-step] [--restart]\n";
  std::exit(2);
}

int number_of(const char* text, int least, int most) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < least || value > most) usage();
  return static_cast<int>(value);
}

Settings settings_of(int argc, char** argv) {
  Settings settings;
  settings.game = std::filesystem::path(argv[0]).parent_path().parent_path() / "tickertape-duel";
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--in-step" || option == "--restart") {
      (option == "--in-step" ? settings.in_step : settings.restart) = true;
      continue;
    }
    if (i + 1 >= argc) usage();
    const char* value = argv[++i];
    if (option == "--game") {
      settings.game = value;
    } else if (option == "--tables") {
      settings.tables = number_of(value, 1, 60000);
    } else if (option == "--players") {
      settings.players = number_of(value, 1, 16);
    } else if (option == "--seconds") {
      settings.seconds = number_of(value, 1, 3600);
    } else {
      usage();
    }
  }
  return settings;
}

// The server of the run: its own state folder, stopped with SIGTERM.
class OwnServer {
 public:
  explicit OwnServer(const Settings& settings) : settings_(settings) {
    char folder[] = "/tmp/measure-server-XXXXXX";
    if (::mkdtemp(folder) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    folder_ = folder;
    start("127.0.0.1:0");
  }
  ~OwnServer() {
    game_.stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  OwnServer(const OwnServer&) = delete;
  OwnServer& operator=(const OwnServer&) = delete;

  // Killed at once, as a crash kills it, and started again on the same
  // state and address; back once it says where it listens.
  void kill_and_start_again() {
    game_.stop(SIGKILL);
    start(address);
  }

  // Its resident memory, in KiB, from /proc.
  long rss_kib() const {
    std::ifstream status("/proc/" + std::to_string(game_.pid()) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
  }
  // Its processor time so far (user and system), in seconds.
  double cpu_seconds() const {
    std::ifstream stat("/proc/" + std::to_string(game_.pid()) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command's name, which is in parentheses.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) user = std::stoull(field);
      if (i == 15) system = std::stoull(field);
    }
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }

  std::string address;

 private:
  std::vector<std::string> arguments(const std::string& listen) const {
    const std::string state = (folder_ / "state").string();
    // Every bot comes from 127.0.0.1: the limits of one address are lifted.
    const std::string most = std::to_string(settings_.tables * settings_.players + 100);
    return {settings_.game.string(),
            "--serve",
            listen,
            "--state",
            state,
            "--limit",
            "tables=" + std::to_string(settings_.tables),
            "--limit",
            "tables-per-hour=" + std::to_string(settings_.tables),
            "--limit",
            "connections=" + most,
            "--limit",
            "connections-per-address=" + most,
            "--limit",
            "arrivals=" + most,
            "--limit",
            "arrivals-per-second=" + most};
  }

  void start(const std::string& listen) {
    // "tickertape-duel: serving tables at 127.0.0.1:PORT, kept in STATE"
    game_.start(arguments(listen), {}, [this](const std::string& text) {
      const auto at = text.find("serving tables at ");
      if (at == std::string::npos) return false;
      address = text.substr(at + 18, text.find(',', at) - at - 18);
      return true;
    });
  }

  const Settings& settings_;
  std::filesystem::path folder_;
  td::tools::GameChild game_;
};

// A table's bots and its keys in flight: one a bot at most, each bot
// typing its own letter.
struct TableRun {
  std::string code;
  int seated = 0;
  struct InFlight {
    Clock::time_point sent{};
    int have = 0;  // the bots that have it stamped
    bool flying = false;
    bool after_restart = false;
  };
  std::vector<InFlight> keys;  // by bot
  // What a bot needs to come back to its seat, as a player does.
  struct Seat {
    std::shared_ptr<websocket::stream<tcp::socket>> socket;  // none while away
    td::net::SeatClaim claim;
    td::net::KeyDigest digest;
    std::uint64_t next_key = 1;
    bool writing = false;  // a WebSocket takes one write at a time
  };
  std::vector<Seat> seats;  // by bot
  bool back = false;        // a key typed after the restart reached everyone
};

struct Run {
  Settings settings;
  std::string address;
  std::vector<TableRun> tables;
  std::vector<double> latencies_ms;
  int seated = 0;
  int failures = 0;
  bool measuring = false;
  bool restarting = false;  // the server is killed: a lost bot comes back
  int tables_back = 0;
  Clock::time_point last_back{};
  Clock::time_point stop{};
};

char letter_of(int bot) { return static_cast<char>('a' + bot); }

// The bot of a stamped key event's letter ("123:c"), or nothing.
std::optional<int> bot_of(std::string_view event) {
  const auto colon = event.find(':');
  const std::string_view key = colon == std::string_view::npos ? event : event.substr(colon + 1);
  if (key.size() != 1 || key[0] < 'a' || key[0] > 'p') return std::nullopt;
  return key[0] - 'a';
}

using Socket = websocket::stream<tcp::socket>;

Task<void> bot(Run& run, TableRun& table, int number);
Task<void> come_back(Run& run, TableRun& table, int number);

// Sends the bot's next key and times it.
Task<bool> type_key(Run& run, TableRun& table, int number) {
  TableRun::Seat& seat = table.seats[static_cast<std::size_t>(number)];
  TableRun::InFlight& key = table.keys[static_cast<std::size_t>(number)];
  if (!seat.socket || seat.writing) co_return false;
  const std::shared_ptr<Socket> socket = seat.socket;
  key = {Clock::now(), 0, true, run.restarting};
  const std::string message =
      td::net::key_message(std::string(1, letter_of(number)), seat.next_key++);
  boost::system::error_code error;
  seat.writing = true;
  co_await socket->async_write(asio::buffer(message),
                               asio::redirect_error(asio::use_awaitable, error));
  seat.writing = false;
  co_return !error;
}

void key_stamped(Run& run, TableRun& table, std::string_view event) {
  const auto bot = bot_of(event);
  if (!bot || *bot >= static_cast<int>(table.keys.size())) return;
  TableRun::InFlight& key = table.keys[static_cast<std::size_t>(*bot)];
  if (!key.flying || ++key.have < run.settings.players) return;
  key.flying = false;
  const Clock::time_point now = Clock::now();
  if (run.measuring) {
    run.latencies_ms.push_back(std::chrono::duration<double, std::milli>(now - key.sent).count());
  }
  if (key.after_restart && !table.back) {
    table.back = true;
    ++run.tables_back;
    run.last_back = now;
  }
}

Task<void> read_keys(Run& run, TableRun& table, int number, std::shared_ptr<Socket> ws) {
  TableRun::Seat& seat = table.seats[static_cast<std::size_t>(number)];
  beast::flat_buffer buffer;
  boost::system::error_code error;
  while (Clock::now() < run.stop) {
    co_await ws->async_read(buffer, asio::redirect_error(asio::use_awaitable, error));
    if (error) break;
    const std::string text = beast::buffers_to_string(buffer.data());
    buffer.consume(buffer.size());
    if (text.rfind("keys\n", 0) != 0) continue;
    const td::net::HostMessage keys = td::net::parse_host_message(text);
    for (const std::string& event : keys.events) {
      seat.digest.add(event);
      ++seat.claim.have;
      key_stamped(run, table, event);
    }
  }
  if (seat.socket == ws) seat.socket.reset();
  if (error && run.restarting && Clock::now() < run.stop) {
    asio::co_spawn(co_await asio::this_coro::executor, come_back(run, table, number),
                   asio::detached);
  }
}

// Connects the bot and takes its seat: a new one with a hello (the first
// bot of a table opens it), or its own again with its claim once the
// server is back. Nothing when the server does not welcome it.
Task<std::shared_ptr<Socket>> take_seat(Run& run, TableRun& table, int number, bool coming_back) {
  auto executor = co_await asio::this_coro::executor;
  const auto shared = std::make_shared<Socket>(executor);
  Socket& ws = *shared;
  boost::system::error_code error;
  const auto colon = run.address.rfind(':');
  const tcp::endpoint server(asio::ip::make_address(run.address.substr(0, colon)),
                             static_cast<unsigned short>(std::stoi(run.address.substr(colon + 1))));
  // Every bot from a loopback address of its own, as every player comes
  // from a machine of its own.
  const auto table_index = static_cast<int>(&table - run.tables.data());
  const int index = table_index * run.settings.players + number;
  const std::string from =
      "127.1." + std::to_string(index / 250) + "." + std::to_string(index % 250 + 1);
  ws.next_layer().open(tcp::v4(), error);
  if (!error) ws.next_layer().bind(tcp::endpoint(asio::ip::make_address(from), 0), error);
  if (!error) {
    co_await ws.next_layer().async_connect(server,
                                           asio::redirect_error(asio::use_awaitable, error));
  }
  if (!error) ws.next_layer().set_option(tcp::no_delay(true));
  std::string path = td::net::table_request_path(table.code, td::net::TableRequest::What::play);
  if (number == 0 && !coming_back) path += "?open=" + std::to_string(run.settings.players);
  if (!error) {
    co_await ws.async_handshake(run.address, path,
                                asio::redirect_error(asio::use_awaitable, error));
  }
  TableRun::Seat& seat = table.seats[static_cast<std::size_t>(number)];
  if (!error) {
    seat.claim.digest = seat.digest.value();
    const std::string hello = coming_back ? td::net::back_message(table.code, seat.claim)
                                          : td::net::hello_message(table.code);
    co_await ws.async_write(asio::buffer(hello), asio::redirect_error(asio::use_awaitable, error));
  }
  beast::flat_buffer buffer;
  if (!error) co_await ws.async_read(buffer, asio::redirect_error(asio::use_awaitable, error));
  if (error) co_return nullptr;
  const std::string answer = beast::buffers_to_string(buffer.data());
  if (answer.rfind("welcome ", 0) != 0) co_return nullptr;
  const td::net::HostMessage welcome = td::net::parse_host_message(answer);
  seat.claim.seat = welcome.seat;
  seat.claim.token = welcome.token;
  seat.next_key = welcome.next;
  seat.socket = shared;
  co_return shared;
}

// A bot whose server was killed tries to come back to its seat every
// 100 ms, and types at once when it is back.
Task<void> come_back(Run& run, TableRun& table, int number) {
  auto executor = co_await asio::this_coro::executor;
  asio::steady_timer timer(executor);
  boost::system::error_code error;
  while (Clock::now() < run.stop) {
    table.keys[static_cast<std::size_t>(number)].flying = false;
    if (const auto socket = co_await take_seat(run, table, number, true)) {
      asio::co_spawn(executor, read_keys(run, table, number, socket), asio::detached);
      co_await type_key(run, table, number);
      co_return;
    }
    timer.expires_after(100ms);
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, error));
  }
  ++run.failures;
}

Task<void> bot(Run& run, TableRun& table, int number) {
  auto executor = co_await asio::this_coro::executor;
  const std::shared_ptr<Socket> socket = co_await take_seat(run, table, number, false);
  if (!socket) {
    ++run.failures;
    co_return;
  }
  ++table.seated;
  ++run.seated;
  // The others of the table come once it is open: a code of no table
  // yet would be a wrong one.
  if (number == 0) {
    for (int other = 1; other < run.settings.players; ++other) {
      asio::co_spawn(executor, bot(run, table, other), asio::detached);
    }
  }
  asio::co_spawn(executor, read_keys(run, table, number, socket), asio::detached);
  // The bots of a table take their turns spread over the 2 s, and the
  // tables theirs spread over them too: tables are played apart, and
  // nothing makes them type at the same moments.
  const auto table_index = static_cast<int>(&table - run.tables.data());
  const auto table_phase = run.settings.in_step
                               ? Clock::duration::zero()
                               : std::chrono::duration_cast<Clock::duration>(key_every) *
                                     table_index / run.settings.tables;
  asio::steady_timer timer(executor);
  boost::system::error_code error;
  timer.expires_after(table_phase + key_every * number / run.settings.players);
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, error));
  while (Clock::now() < run.stop) {
    const TableRun::InFlight& key = table.keys[static_cast<std::size_t>(number)];
    // Still not with everyone after 2 s.
    if (key.flying && run.measuring && !run.restarting) ++run.failures;
    co_await type_key(run, table, number);
    timer.expires_after(key_every);
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, error));
  }
  if (const auto& held = table.seats[static_cast<std::size_t>(number)].socket) {
    held->next_layer().close(error);
  }
}

double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  return values[at];
}

}  // namespace

int main(int argc, char** argv) {
  const Settings settings = settings_of(argc, argv);
  // Every bot holds a connection, and so does every player at the server.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  try {
    OwnServer server(settings);
    const long empty_rss = server.rss_kib();
    // Before the run, whose bots hold its sockets, so that it outlives them.
    asio::io_context io;
    Run run;
    run.settings = settings;
    run.address = server.address;
    run.tables.resize(static_cast<std::size_t>(settings.tables));
    for (TableRun& table : run.tables) {
      table.code = td::net::normalise_join_code(td::net::make_join_code());
      table.keys.resize(static_cast<std::size_t>(settings.players));
      table.seats.resize(static_cast<std::size_t>(settings.players));
    }
    const Clock::time_point start = Clock::now();
    run.stop = start + seat_time + std::chrono::seconds(settings.seconds);
    // The openers; each brings the others of its table.
    for (TableRun& table : run.tables) asio::co_spawn(io, bot(run, table, 0), asio::detached);
    std::thread network([&io] { io.run(); });
    // Measured from once every bot is seated (or the seat time is up).
    const int everyone = settings.tables * settings.players;
    Clock::time_point measured_from = Clock::now();
    double cpu_from = 0;
    for (bool seated = false; !seated && Clock::now() < start + seat_time;) {
      std::this_thread::sleep_for(50ms);
      std::promise<bool> all;
      asio::post(io, [&] { all.set_value(run.seated + run.failures >= everyone); });
      seated = all.get_future().get();
    }
    const auto on_network = [&io](auto&& what) {
      std::promise<void> done;
      asio::post(io, [&] {
        what();
        done.set_value();
      });
      done.get_future().get();
    };
    on_network([&] {
      run.measuring = true;
      run.stop = Clock::now() + std::chrono::seconds(settings.seconds) +
                 (settings.restart ? restart_time : 0s);
    });
    measured_from = Clock::now();
    cpu_from = server.cpu_seconds();
    std::this_thread::sleep_for(std::chrono::seconds(settings.seconds) + key_every);
    const double cpu = server.cpu_seconds() - cpu_from;
    const double wall = std::chrono::duration<double>(Clock::now() - measured_from).count();
    const long rss = server.rss_kib();
    if (settings.restart) {
      on_network([&] {
        run.measuring = false;
        run.restarting = true;
      });
      std::cerr << "measure-server: killing the server and starting it again\n";
      const Clock::time_point killed = Clock::now();
      server.kill_and_start_again();
      const double serving = std::chrono::duration<double>(Clock::now() - killed).count();
      int back = 0;
      Clock::time_point last_back{};
      while (back < settings.tables && Clock::now() < killed + restart_time) {
        std::this_thread::sleep_for(50ms);
        on_network([&] {
          back = run.tables_back;
          last_back = run.last_back;
        });
      }
      const double playing = std::chrono::duration<double>(last_back - killed).count();
      std::printf(
          "restart serving again after %.2f s, every table playing again after %.2f s "
          "(%d of %d tables)\n",
          serving, back == settings.tables ? playing : -1.0, back, settings.tables);
      if (back < settings.tables) ++run.failures;
      on_network([&] { run.stop = Clock::now(); });
    }
    io.stop();
    network.join();
    std::cout << "server-rss empty " << empty_rss << " KiB, per table "
              << (rss - empty_rss) / std::max(1, settings.tables) << " KiB beyond\n";
    std::printf(
        "tables %d players %d keys %zu key-to-all p50 %.1f ms p99 %.1f ms server-rss %ld "
        "KiB server-cpu %.0f%%\n",
        settings.tables, run.seated, run.latencies_ms.size(), percentile(run.latencies_ms, 0.5),
        percentile(run.latencies_ms, 0.99), rss, 100 * cpu / wall);
    return run.failures == 0 && run.seated == everyone ? 0 : 1;
  } catch (const std::exception& error) {
    std::cerr << "measure-server: " << error.what() << '\n';
    return 1;
  }
}
