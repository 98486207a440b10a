// SPDX-License-Identifier: GPL-3.0-or-later
// Attacks a game host on this machine as someone without the join code
// would, and measures what honest players see meanwhile: slow clients (a
// request a byte a second, and a whole request every 4 s on one
// keep-alive connection), connections opened and held saying nothing, and
// wrong codes many times a second, from many loopback addresses; while 10
// honest players join one after another (each join timed, connection to
// welcome) and seated players keep typing (each key timed, sent to played).
// Loopback only; every loop ends by the run's deadline.
//
//   net-load [--game BINARY | --join ADDRESS --code CODE] [--seconds N]
//            [--slow N] [--holders N] [--wrong-per-second N] [--honest N]
//            [--seated N] [--attack-addresses N] [--honest-link MS]
//
// With --game (the default: tickertape-duel beside this program's folder),
// the tool starts a headless host of its own and stops it at the end.
// --honest-link makes the honest players' hellos come so long after the
// host's answer to their upgrade: the round trip of a slow link. It
// prints one summary line, and exits with 0 when every honest player
// joined within 2 s and the seated players lost no key.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/net_protocol.hpp"
#include "support/game_child.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
template <typename T>
using awaitable = asio::awaitable<T>;
constexpr auto use_awaitable = asio::use_awaitable;

struct Options {
  std::filesystem::path game;
  std::string join;  // a running host's address; the tool starts none then
  std::string code;
  std::chrono::seconds seconds{20};  // of attack
  int slow = 70;                     // of each kind
  int holders = 500;
  int wrong_per_second = 60;
  int honest = 10;
  int seated = 2;
  int attack_addresses = 100;
  // The honest players' link: so long from the host's answer to their
  // upgrade to their hello.
  std::chrono::milliseconds honest_link{0};
};

[[noreturn]] void usage(const std::string& why) {
  std::cerr << "net-load: " << why
            << "\nusage: net-load [--game BINARY | --join ADDRESS --code CODE] [--seconds N]"
               " [--slow N] [--holders N] [--wrong-per-second N] [--honest N] [--seated N]"
               " [--attack-addresses N] [--honest-link MS]\n";
  std::exit(2);
}

int count_of(const std::string& option, const char* text, int least, int most) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || value < least || value > most) {
    usage(option + " takes a number from " + std::to_string(least) + " to " + std::to_string(most));
  }
  return static_cast<int>(value);
}

Options parse_options(int argc, char** argv) {
  Options options;
  options.game = std::filesystem::path(argv[0]).parent_path().parent_path() / "tickertape-duel";
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) usage(option + " takes a value");
    const char* value = argv[++i];
    if (option == "--game") {
      options.game = value;
    } else if (option == "--join") {
      options.join = value;
    } else if (option == "--code") {
      options.code = value;
    } else if (option == "--seconds") {
      options.seconds = std::chrono::seconds(count_of(option, value, 5, 600));
    } else if (option == "--slow") {
      options.slow = count_of(option, value, 0, 2000);
    } else if (option == "--holders") {
      options.holders = count_of(option, value, 0, 5000);
    } else if (option == "--wrong-per-second") {
      options.wrong_per_second = count_of(option, value, 0, 1000);
    } else if (option == "--honest") {
      options.honest = count_of(option, value, 1, 100);
    } else if (option == "--seated") {
      options.seated = count_of(option, value, 0, 8);
    } else if (option == "--honest-link") {
      options.honest_link = std::chrono::milliseconds(count_of(option, value, 0, 5000));
    } else if (option == "--attack-addresses") {
      options.attack_addresses = count_of(option, value, 1, 60000);
    } else {
      usage("no option " + option);
    }
  }
  if (options.join.empty() != options.code.empty()) usage("--join and --code go together");
  return options;
}

// Only this machine is attacked.
bool on_loopback(const std::string& address) {
  const auto colon = address.rfind(':');
  if (colon == std::string::npos) return false;
  boost::system::error_code error;
  const auto host = asio::ip::make_address(address.substr(0, colon), error);
  return !error && host.is_loopback();
}

tcp::endpoint endpoint_of(const std::string& address) {
  const auto colon = address.rfind(':');
  return {asio::ip::make_address(address.substr(0, colon)),
          static_cast<std::uint16_t>(std::stoi(address.substr(colon + 1)))};
}

// The attackers come from 127.1.0.0/16, the honest players from 127.2.0.0/16
// and the seated ones from 127.3.0.0/16: on different machines, as it were.
asio::ip::address attacker_address(int i, int addresses) {
  const int n = i % addresses;
  return asio::ip::make_address_v4(asio::ip::address_v4::bytes_type{
      127, 1, static_cast<unsigned char>(n / 250), static_cast<unsigned char>(n % 250 + 1)});
}

asio::ip::address player_address(unsigned char network, int i) {
  return asio::ip::make_address_v4(asio::ip::address_v4::bytes_type{
      127, network, static_cast<unsigned char>(i / 250), static_cast<unsigned char>(i % 250 + 1)});
}

double seconds_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// A host of the tool's own: the game, headless, its saves in a folder of
// its own that goes with it.
class OwnHost {
 public:
  OwnHost(const std::filesystem::path& game, int players) {
    char folder[] = "/tmp/net-load-XXXXXX";
    if (::mkdtemp(folder) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    folder_ = folder;
    const std::filesystem::path keys = folder_ / "host.keys";
    // The title screen is left; the players' keys then meet the question
    // of how many play, which waits for a digit and shows an error for any
    // other key: the game stands still however long they type.
    std::FILE* file = std::fopen(keys.c_str(), "w");
    if (file == nullptr) throw std::runtime_error("cannot write " + keys.string());
    std::fputs("5:x\n", file);
    std::fclose(file);
    const std::string state = "XDG_STATE_HOME=" + (folder_ / "state").string();
    // "hosting at 127.0.0.1:PORT, join code CODE; ..."
    game_.start(
        {game.string(), "--headless", "--host", "127.0.0.1:0", "--players", std::to_string(players),
         "--keys", keys.string()},
        {state},
        [this](const std::string& text) {
          const auto at = text.find("hosting at ");
          const auto comma = text.find(", join code ");
          if (at == std::string::npos || comma == std::string::npos) return false;
          address = text.substr(at + 11, comma - at - 11);
          code = text.substr(comma + 12, text.find(';', comma) - comma - 12);
          return true;
        },
        [this](const std::string& line) { keep_refusals(line); });
  }
  ~OwnHost() {
    game_.stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  OwnHost(const OwnHost&) = delete;
  OwnHost& operator=(const OwnHost&) = delete;

  // Waits for the host's game to end (every player done), or ends it after
  // a while; returns its closing note about what it refused, if it said it.
  std::string stop() {
    game_.stop(SIGTERM, 10s);
    return note_;
  }

  std::string address;
  std::string code;

 private:
  void keep_refusals(std::string text) {
    if (text.find("refused:") == std::string::npos) return;
    if (text.back() == '\n') text.pop_back();
    note_ = text;
  }

  std::filesystem::path folder_;
  std::string note_;  // written by the reader until the game ends
  td::tools::GameChild game_;
};

struct Target {
  tcp::endpoint host;
  std::string host_text;
  std::string code;
};

// What the attack did, counted on the attack's thread.
struct AttackCounts {
  long connections = 0;  // connections made (the host may close them at once)
  long refused = 0;      // connections that could not even be made
  long wrong_codes = 0;  // hellos with a wrong code sent
};

awaitable<void> pause_for(Clock::duration time) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  timer.expires_after(time);
  boost::system::error_code ignored;
  co_await timer.async_wait(asio::redirect_error(use_awaitable, ignored));
}

// A connection from the given loopback address; nothing when it cannot be made.
awaitable<std::optional<tcp::socket>> connect_from(const asio::ip::address& from,
                                                   const tcp::endpoint& host) {
  tcp::socket socket(co_await asio::this_coro::executor);
  boost::system::error_code error;
  socket.open(tcp::v4(), error);
  if (!error) socket.bind({from, 0}, error);
  if (!error) co_await socket.async_connect(host, asio::redirect_error(use_awaitable, error));
  if (error) co_return std::nullopt;
  co_return std::optional<tcp::socket>(std::move(socket));
}

// Sends a request that never ends, one byte a second; when the host
// closes it, starts again.
awaitable<void> byte_a_second(Target target, asio::ip::address from, Clock::time_point end,
                              AttackCounts& counts) {
  const std::string header = "GET /join HTTP/1.1\r\nHost: " + target.host_text + "\r\n";
  while (Clock::now() < end) {
    auto socket = co_await connect_from(from, target.host);
    if (!socket) {
      ++counts.refused;
      co_await pause_for(1s);
      continue;
    }
    ++counts.connections;
    for (std::size_t sent = 0; Clock::now() < end; ++sent) {
      const char byte = sent < header.size() ? header[sent] : 'x';
      boost::system::error_code error;
      co_await asio::async_write(*socket, asio::buffer(&byte, 1),
                                 asio::redirect_error(use_awaitable, error));
      if (error) break;
      co_await pause_for(1s);
    }
  }
}

// A whole request every 4 s on one keep-alive connection; when the host
// closes it, starts again.
awaitable<void> request_every_4s(Target target, asio::ip::address from, Clock::time_point end,
                                 AttackCounts& counts) {
  const std::string request =
      "GET /join HTTP/1.1\r\nHost: " + target.host_text + "\r\nConnection: keep-alive\r\n\r\n";
  while (Clock::now() < end) {
    auto socket = co_await connect_from(from, target.host);
    if (!socket) {
      ++counts.refused;
      co_await pause_for(1s);
      continue;
    }
    ++counts.connections;
    while (Clock::now() < end) {
      boost::system::error_code error;
      co_await asio::async_write(*socket, asio::buffer(request),
                                 asio::redirect_error(use_awaitable, error));
      char answer[4096];
      if (!error) {
        co_await socket->async_read_some(asio::buffer(answer),
                                         asio::redirect_error(use_awaitable, error));
      }
      if (error) break;
      co_await pause_for(4s);
    }
  }
}

// Opens a connection and holds it, saying nothing; when the host closes
// it, opens another a moment later.
awaitable<void> hold_open(Target target, asio::ip::address from, Clock::time_point end,
                          AttackCounts& counts) {
  while (Clock::now() < end) {
    auto socket = co_await connect_from(from, target.host);
    if (!socket) {
      ++counts.refused;
      co_await pause_for(100ms);
      continue;
    }
    ++counts.connections;
    // Until the host closes it or the attack ends.
    asio::steady_timer end_timer(co_await asio::this_coro::executor);
    end_timer.expires_at(end);
    end_timer.async_wait([&socket](boost::system::error_code error) {
      if (!error) socket->close();
    });
    char byte;
    boost::system::error_code error;
    co_await socket->async_read_some(asio::buffer(&byte, 1),
                                     asio::redirect_error(use_awaitable, error));
    end_timer.cancel();
    co_await pause_for(100ms);
  }
}

// One player's WebSocket from the address, its answer to the hello read
// within the time: the host's first message, or nothing.
struct Hello {
  std::shared_ptr<websocket::stream<beast::tcp_stream>> ws;
  std::optional<std::string> answer;
  std::string failure;  // why there is no answer
};

// A player on a slow link: its hello comes so long after the host's answer
// to its upgrade, as from a joiner a round trip away.
awaitable<Hello> say_hello(const Target& target, asio::ip::address from, const std::string& code,
                           Clock::duration within, Clock::duration link = {}) {
  Hello hello;
  auto socket = co_await connect_from(from, target.host);
  if (!socket) {
    hello.failure = "could not connect";
    co_return hello;
  }
  hello.ws = std::make_shared<websocket::stream<beast::tcp_stream>>(std::move(*socket));
  auto& ws = *hello.ws;
  beast::get_lowest_layer(ws).expires_after(within);
  boost::system::error_code error;
  co_await ws.async_handshake(target.host_text, td::net::play_path,
                              asio::redirect_error(use_awaitable, error));
  if (error) {
    hello.failure = "no WebSocket: " + error.message();
    co_return hello;
  }
  const std::string text = td::net::hello_message(code);
  co_await pause_for(link);
  co_await ws.async_write(asio::buffer(text), asio::redirect_error(use_awaitable, error));
  beast::flat_buffer buffer;
  if (!error) co_await ws.async_read(buffer, asio::redirect_error(use_awaitable, error));
  if (error) {
    hello.failure = "no answer to the hello: " + error.message();
    co_return hello;
  }
  hello.answer = beast::buffers_to_string(buffer.data());
  beast::get_lowest_layer(ws).expires_never();
  co_return hello;
}

awaitable<void> one_wrong_code(Target target, asio::ip::address from, AttackCounts& counts) {
  ++counts.wrong_codes;
  Hello hello = co_await say_hello(target, from, "AAAA-AAAA", 10s);
  if (hello.ws) {
    boost::system::error_code ignored;
    beast::get_lowest_layer(*hello.ws).socket().close(ignored);
  }
}

awaitable<void> wrong_codes(Target target, int per_second, int addresses, Clock::time_point end,
                            AttackCounts& counts) {
  const auto executor = co_await asio::this_coro::executor;
  const auto every = std::chrono::duration_cast<Clock::duration>(1s) / per_second;
  auto next = Clock::now();
  for (int i = 0; Clock::now() < end; ++i) {
    asio::co_spawn(executor, one_wrong_code(target, attacker_address(i, addresses), counts),
                   asio::detached);
    next += every;
    co_await pause_for(next - Clock::now());
  }
}

// What the honest and the seated players saw, on their thread.
struct Seen {
  std::vector<double> joins;          // seconds from connecting to the welcome
  std::vector<std::string> failed;    // the joins that failed, and how
  std::vector<double> calm_delays;    // seconds from a key sent to its return, before the attack
  std::vector<double> attack_delays;  // the same, under the attack
  int seated_joined = 0;
  int keys_sent = 0;
  int keys_back = 0;
  int dropped = 0;
  int seated_lost = 0;  // seated players whose connection ended
};

struct Phases {
  Clock::time_point attack;  // the attack starts
  Clock::time_point end;     // everything stops
};

awaitable<void> honest_joins(Target target, int count, Clock::duration link, Phases phases,
                             Seen& seen) {
  // A few seconds into the attack, when it holds what it can; one a second.
  co_await pause_for(phases.attack + 3s - Clock::now());
  for (int i = 0; i < count && Clock::now() < phases.end; ++i) {
    const auto start = Clock::now();
    Hello hello = co_await say_hello(target, player_address(2, i), target.code, 10s, link);
    const double took = seconds_between(start, Clock::now());
    if (hello.answer && hello.answer->rfind("welcome ", 0) == 0) {
      seen.joins.push_back(took);
    } else {
      seen.failed.push_back(hello.answer ? *hello.answer : hello.failure);
    }
    if (hello.ws) {
      boost::system::error_code ignored;
      beast::get_lowest_layer(*hello.ws).socket().close(ignored);
    }
    co_await pause_for(start + 1s - Clock::now());
  }
}

// A seated player types a key every 100 ms from before the attack to its
// end, and times each from its sending until the host sends it back played.
awaitable<void> seated_player(Target target, int index, Phases phases, Seen& seen) {
  Hello hello = co_await say_hello(target, player_address(3, index), target.code, 10s);
  if (!hello.answer || hello.answer->rfind("welcome ", 0) != 0) co_return;
  ++seen.seated_joined;
  const auto kept = hello.ws;  // the typing outlives the reading, should the host close
  auto& ws = *kept;
  ws.text(true);
  auto sent = std::make_shared<std::deque<Clock::time_point>>();
  auto over = std::make_shared<bool>(false);
  const auto executor = co_await asio::this_coro::executor;
  asio::co_spawn(
      executor,
      [kept, sent, over, phases, &seen]() -> awaitable<void> {
        for (std::uint64_t number = 1; Clock::now() < phases.end && !*over; ++number) {
          const std::string key = td::net::key_message("z", number);
          sent->push_back(Clock::now());
          ++seen.keys_sent;
          boost::system::error_code error;
          co_await kept->async_write(asio::buffer(key), asio::redirect_error(use_awaitable, error));
          if (error) co_return;
          co_await pause_for(100ms);
        }
      },
      asio::detached);
  asio::steady_timer end_timer(executor);
  end_timer.expires_at(phases.end + 5s);
  end_timer.async_wait([kept](boost::system::error_code error) {
    if (!error) beast::get_lowest_layer(*kept).socket().close();
  });
  beast::flat_buffer buffer;
  while (true) {
    boost::system::error_code error;
    co_await ws.async_read(buffer, asio::redirect_error(use_awaitable, error));
    if (error) break;
    const std::string text = beast::buffers_to_string(buffer.data());
    buffer.consume(buffer.size());
    const auto now = Clock::now();
    if (text.rfind("dropped ", 0) == 0) {
      ++seen.dropped;
      if (!sent->empty()) sent->pop_front();
      continue;
    }
    if (text.rfind("keys", 0) != 0) continue;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.empty() || line[0] != '*' || sent->empty()) continue;
      const auto typed = sent->front();
      sent->pop_front();
      ++seen.keys_back;
      (typed < phases.attack ? seen.calm_delays : seen.attack_delays)
          .push_back(seconds_between(typed, now));
    }
    // Every key sent by the end has come back: the player is done, and
    // the host's game ends once every player is.
    if (Clock::now() >= phases.end && sent->empty() && !*over) {
      *over = true;
      const std::string done = "done";
      co_await ws.async_write(asio::buffer(done), asio::redirect_error(use_awaitable, error));
      if (error) break;
    }
  }
  end_timer.cancel();
  if (Clock::now() < phases.end) ++seen.seated_lost;
  *over = true;
  boost::system::error_code ignored;
  beast::get_lowest_layer(ws).socket().close(ignored);
}

double quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

std::string milliseconds(double seconds) {
  std::ostringstream out;
  out.precision(seconds < 0.01 ? 2 : 3);
  out << seconds * 1000 << " ms";
  return out.str();
}

std::string delays_text(const std::vector<double>& delays) {
  if (delays.empty()) return "none";
  return "median " + milliseconds(quantile(delays, 0.5)) + ", 99% " +
         milliseconds(quantile(delays, 0.99)) + ", most " +
         milliseconds(*std::max_element(delays.begin(), delays.end()));
}

// As many open files as the system lets this program have.
void raise_file_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

int run(const Options& options) {
  std::optional<OwnHost> own;
  Target target;
  if (options.join.empty()) {
    own.emplace(options.game, options.seated + options.honest);
    target.host_text = own->address;
    target.code = own->code;
  } else {
    target.host_text = options.join;
    target.code = options.code;
  }
  if (!on_loopback(target.host_text)) usage("only a host on this machine is attacked");
  target.host = endpoint_of(target.host_text);

  Phases phases;
  phases.attack = Clock::now() + 3s;  // the seated players play calmly first
  // Long enough for every honest join, one a second from 3 s in.
  phases.end = phases.attack +
               std::max<Clock::duration>(options.seconds, std::chrono::seconds(options.honest + 5));

  // The players on a thread of their own, so that the attack's work does
  // not slow what they measure.
  Seen seen;
  asio::io_context players;
  for (int i = 0; i < options.seated; ++i) {
    asio::co_spawn(players, seated_player(target, i, phases, seen), asio::detached);
  }
  asio::co_spawn(players, honest_joins(target, options.honest, options.honest_link, phases, seen),
                 asio::detached);

  AttackCounts counts;
  asio::io_context attack;
  asio::co_spawn(
      attack,
      [&]() -> awaitable<void> {
        co_await pause_for(phases.attack - Clock::now());
        const auto executor = co_await asio::this_coro::executor;
        int n = 0;
        for (int i = 0; i < options.slow; ++i) {
          asio::co_spawn(executor,
                         byte_a_second(target, attacker_address(n++, options.attack_addresses),
                                       phases.end, counts),
                         asio::detached);
          asio::co_spawn(executor,
                         request_every_4s(target, attacker_address(n++, options.attack_addresses),
                                          phases.end, counts),
                         asio::detached);
        }
        for (int i = 0; i < options.holders; ++i) {
          asio::co_spawn(executor,
                         hold_open(target, attacker_address(n++, options.attack_addresses),
                                   phases.end, counts),
                         asio::detached);
        }
        if (options.wrong_per_second > 0) {
          asio::co_spawn(executor,
                         wrong_codes(target, options.wrong_per_second, options.attack_addresses,
                                     phases.end, counts),
                         asio::detached);
        }
      },
      asio::detached);

  std::thread attack_thread([&attack] { attack.run_for(std::chrono::minutes(15)); });
  players.run_for(std::chrono::minutes(15));
  attack_thread.join();
  const std::string host_note = own ? own->stop() : std::string();

  const int joined = static_cast<int>(seen.joins.size());
  const double slowest =
      seen.joins.empty() ? 0 : *std::max_element(seen.joins.begin(), seen.joins.end());
  const bool joins_good = joined == options.honest && slowest <= 2.0;
  const int keys_missing = seen.keys_sent - seen.keys_back - seen.dropped;
  const bool seated_good = seen.seated_joined == options.seated && seen.seated_lost == 0 &&
                           seen.dropped == 0 && keys_missing == 0;
  std::cout << "net-load: honest joins " << joined << " of " << options.honest << " (slowest "
            << milliseconds(slowest) << ", median " << milliseconds(quantile(seen.joins, 0.5))
            << "); seated players' keys " << seen.keys_back << " of " << seen.keys_sent << " back, "
            << seen.dropped << " dropped, under attack " << delays_text(seen.attack_delays)
            << ", before " << delays_text(seen.calm_delays) << "; attack: " << options.slow
            << " a byte a second and " << options.slow << " a request every 4 s, "
            << options.holders << " held, " << options.wrong_per_second << " wrong codes a second ("
            << counts.wrong_codes << " sent) from " << options.attack_addresses << " addresses, "
            << counts.connections << " connections made, " << counts.refused
            << " could not be made; " << (joins_good && seated_good ? "good" : "NOT GOOD")
            << std::endl;
  for (const std::string& failure : seen.failed) std::cerr << "a join failed: " << failure << '\n';
  if (!host_note.empty()) std::cerr << "the host: " << host_note << '\n';
  return joins_good && seated_good ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  raise_file_limit();
  try {
    return run(parse_options(argc, argv));
  } catch (const std::exception& error) {
    std::cerr << "net-load: " << error.what() << '\n';
    return 1;
  }
}
