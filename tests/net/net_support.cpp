// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/net_support.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ssl.hpp>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Runs the game binary as child processes and talks to a host over sockets from inside the test.
// Nearly everything rests on GameProcess: TestHost starts one with its standard error on a pipe
// and reads lines until one gives the address, code and join text, which start_player, RawPlayer
// and Watcher then need. So a host must be constructed before anything joins it. Watcher is
// layered on RawPlayer, while RawConnection and https_exchange go through the same connect helper
// without WebSocket framing.
extern char** environ;

namespace td::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

// A test that goes wrong fails within this time instead of hanging.
constexpr int read_timeout_seconds = 60;

void limit_reads(tcp::socket& socket) {
  timeval timeout{read_timeout_seconds, 0};
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

std::pair<std::string, std::string> split_address(const std::string& address) {
  const auto colon = address.rfind(':');
  return {address.substr(0, colon), address.substr(colon + 1)};
}

// From the given loopback address (127.0.0.2...) when there is one, so
// that a test can stand for players on different machines.
void connect(tcp::socket& socket, asio::io_context& io, const std::string& address,
             const std::string& from = {}) {
  const auto [host, port] = split_address(address);
  tcp::resolver resolver(io);
  const auto found = resolver.resolve(host, port);
  if (from.empty()) {
    // Tries the resolved endpoints in turn until one accepts; the branch below uses the first one
    // alone.
    asio::connect(socket, found);
  } else {
    // Port 0 leaves the local port to the system, so several connections can come from the same
    // address. The socket has to be opened before it can be bound, and bound before it connects,
    // or the system would pick the source address itself.
    const tcp::endpoint local(asio::ip::make_address(from), 0);
    socket.open(local.protocol());
    socket.bind(local);
    socket.connect(*found.begin());
  }
  limit_reads(socket);
}

}  // namespace

// Builds the arguments and environment, redirects the three standard streams, then spawns.
// Standard output goes to NAME.stdout in dir; standard error goes to NAME.stderr or, with
// read_stderr, into a pipe that next_stderr_line reads. Throws when the pipe or the process cannot
// be made.
GameProcess::GameProcess(const std::filesystem::path& dir, const std::string& name,
                         const std::vector<std::string>& arguments, bool read_stderr,
                         const std::map<std::string, std::string>& environment) {
  std::vector<std::string> args = {TD_GAME_BINARY};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers are taken only once args is complete: a later insertion could move the strings
  // and leave argv dangling. The same holds for env and envp below.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string line = *entry;
    const std::string key = line.substr(0, line.find('='));
    // Inherited variables that the caller sets are left out here and added below, so no key
    // appears twice. With A=1 inherited and A given as 2, the child sees only A=2.
    if (environment.count(key) == 0) env.push_back(line);
  }
  for (const auto& [key, value] : environment) env.push_back(key + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  const std::string out = (dir / (name + ".stdout")).string();
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int pipe_fds[2] = {-1, -1};
  stderr_file_ = dir / (name + ".stderr");
  if (read_stderr) {
    if (::pipe(pipe_fds) != 0) throw std::runtime_error("no pipe");
    // The child's write end becomes its standard error first; after that both original descriptors
    // can be closed in the child.
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_file_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its own copy of the write end. While it stays open, the pipe never
  // reports its end and next_stderr_line could not tell that the process has closed standard
  // error.
  if (read_stderr) {
    ::close(pipe_fds[1]);
    stderr_fd_ = pipe_fds[0];
  }
  // posix_spawn returns the error number itself rather than setting errno.
  if (spawned != 0)
    throw std::runtime_error(std::string("cannot start: ") + std::strerror(spawned));
}

GameProcess::~GameProcess() {
  // A status of -2 means the process has not been waited for yet. It is then killed and reaped, so
  // a test that leaves early leaves neither a running process nor a zombie behind.
  if (status_ == -2 && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    wait();
  }
  if (stderr_fd_ >= 0) ::close(stderr_fd_);
}

// Serves lines from pending_ before touching the pipe, because one read may bring several lines or
// half of one. With "a\nb" pending it returns "a" and keeps "b" until its newline arrives. An
// unfinished last line is never returned here; it stays in pending_, where stderr_text picks it
// up.
std::optional<std::string> GameProcess::next_stderr_line() {
  for (;;) {
    const auto end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      read_ += line + "\n";
      return line;
    }
    // A process that stops writing without ending gives up the wait after
    // a minute, so that a test fails instead of hanging.
    pollfd ready{stderr_fd_, POLLIN, 0};
    // The minute starts anew with each wait, so it limits silence, not the total running time.
    if (::poll(&ready, 1, read_timeout_seconds * 1000) <= 0) return std::nullopt;
    char bytes[4096];
    const ssize_t got = ::read(stderr_fd_, bytes, sizeof bytes);
    if (got <= 0) return std::nullopt;
    pending_.append(bytes, static_cast<std::size_t>(got));
  }
}

int GameProcess::wait() {
  // A process can be reaped only once, so the first result is kept and later calls return it.
  if (status_ != -2) return status_;
  int raw = 0;
  while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
  }
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return status_;
}

void GameProcess::kill(int signal) {
  // After wait has reaped the process, its number may belong to another one, so no signal is sent
  // then.
  if (status_ == -2 && pid_ > 0) ::kill(pid_, signal);
}

std::string GameProcess::stderr_text() {
  if (stderr_fd_ < 0) return read_file(stderr_file_);
  // Drains what is left in the pipe. Lines handed out earlier are kept in read_, so the text is
  // whole even when TestHost has already consumed its beginning.
  while (next_stderr_line()) {
  }
  return read_ + pending_;
}

// Returns only after the host has printed its address, so address, code and join are ready for
// use. The default listen port is 0, which is why the real port has to be read back from that
// line.
TestHost::TestHost(const TempDir& dir, const std::string& host_keys, int players,
                   const std::vector<std::string>& more,
                   const std::map<std::string, std::string>& environment, const std::string& listen)
    : record(dir.path() / "host.record"),
      trace(dir.path() / "host.trace"),
      screens(dir.path() / "host.screens") {
  const auto keys = dir.write("host.keys", host_keys);
  std::vector<std::string> arguments = {
      "--headless",   "--host",      listen,          "--players",     std::to_string(players),
      "--keys",       keys.string(), "--record",      record.string(), "--trace",
      trace.string(), "--screens",   screens.string()};
  arguments.insert(arguments.end(), more.begin(), more.end());
  process_ = std::make_unique<GameProcess>(dir.path(), "host", arguments, true, environment);
  // "hosting at 127.0.0.1:PORT, join code CODE; players join with ...
  // --join ADDRESS --code CODE", behind a proxy "hosting at URL (listening
  // on 127.0.0.1:PORT), ..."
  while (const auto line = process_->next_stderr_line()) {
    const auto at = line->find("hosting at ");
    const auto comma = line->find(", join code ");
    // Other lines may come first; they are skipped, though stderr_text still shows them.
    if (at == std::string::npos || comma == std::string::npos) continue;
    // 11 is the length of "hosting at " and 12 below that of ", join code ".
    address = line->substr(at + 11, comma - at - 11);
    const auto listening = address.find(" (listening on ");
    if (listening != std::string::npos) {
      address = address.substr(listening + 15, address.size() - listening - 16);
    }
    code = line->substr(comma + 12, line->find(';', comma) - comma - 12);
    const auto join_at = line->find(" --join ");
    join = line->substr(join_at + 8, line->find(" --code", join_at) - join_at - 8);
    return;
  }
  throw std::runtime_error("the host showed no address: " + process_->stderr_text());
}

bool TestHost::wait_for_line(const std::string& text) {
  while (const auto line = process_->next_stderr_line()) {
    if (line->find(text) != std::string::npos) return true;
  }
  return false;
}

// Fills in files before the process starts and returns without waiting for it to join. Standard
// error goes to a file, so next_stderr_line is not for these processes.
std::unique_ptr<GameProcess> start_player(const TempDir& dir, const std::string& name,
                                          const TestHost& host, const std::string& keys,
                                          PlayerFiles& files,
                                          const std::vector<std::string>& more) {
  files.record = dir.path() / (name + ".record");
  files.trace = dir.path() / (name + ".trace");
  files.screens = dir.path() / (name + ".screens");
  const auto script = dir.write(name + ".keys", keys);
  std::vector<std::string> arguments = {"--headless",
                                        "--join",
                                        host.join,
                                        "--code",
                                        host.code,
                                        "--keys",
                                        script.string(),
                                        "--record",
                                        files.record.string(),
                                        "--trace",
                                        files.trace.string(),
                                        "--screens",
                                        files.screens.string()};
  arguments.insert(arguments.end(), more.begin(), more.end());
  return std::make_unique<GameProcess>(dir.path(), name, arguments);
}

RawPlayer::RawPlayer(const std::string& address, const std::string& from,
                     const std::string& forwarded_for, const std::string& path) {
  connect(ws_.next_layer(), io_, address, from);
  if (!forwarded_for.empty()) {
    // The decorator alters the upgrade request, so it must be set before the handshake sends it.
    ws_.set_option(beast::websocket::stream_base::decorator(
        [forwarded_for](beast::websocket::request_type& request) {
          request.set("X-Forwarded-For", forwarded_for);
        }));
  }
  ws_.handshake(address, path);
}

void RawPlayer::send(const std::string& text) {
  ws_.text(true);
  ws_.write(asio::buffer(text));
}

void RawPlayer::send_binary(const std::string& bytes) {
  ws_.binary(true);
  ws_.write(asio::buffer(bytes));
  // The message type stays set on the stream until changed, so it is put back to text.
  ws_.text(true);
}

std::optional<std::string> RawPlayer::read() {
  beast::flat_buffer buffer;
  beast::error_code error;
  ws_.read(buffer, error);
  // A close and a broken connection both end up here as nothing.
  if (error) return std::nullopt;
  return beast::buffers_to_string(buffer.data());
}

std::string RawPlayer::hello(const std::string& code) {
  send("hello 1 " + code);
  // A host that closes instead of answering gives "(closed)", which fails Watcher's check for
  // "welcome " and shows in its error.
  return read().value_or("(closed)");
}

void RawPlayer::cut() {
  boost::system::error_code ignored;
  ws_.next_layer().shutdown(tcp::socket::shutdown_both, ignored);
  ws_.next_layer().close(ignored);
}

void RawPlayer::leave() {
  beast::error_code ignored;
  ws_.close(beast::websocket::close_code::going_away, ignored);
}

Watcher::Watcher(const TestHost& host) : player_(host.address) {
  const std::string welcome = player_.hello(host.code);
  if (welcome.rfind("welcome ", 0) != 0) throw std::runtime_error("not welcomed: " + welcome);
  player_.send("done");
}

// A message "keys\na\nb" adds two entries to keys_; any other message replaces last_. False means
// the connection has ended.
bool Watcher::read_one() {
  const auto message = player_.read();
  if (!message) return false;
  if (message->rfind("keys\n", 0) == 0) {
    std::istringstream lines(message->substr(5));
    for (std::string line; std::getline(lines, line);) keys_.push_back(line);
  } else {
    last_ = *message;
  }
  return true;
}

// The count is a total since joining, not a number of further keys. It returns at once when enough
// have come, and may end with more, since one message can carry several.
void Watcher::wait_for_keys(std::size_t count) {
  while (keys_.size() < count) {
    if (!read_one())
      throw std::runtime_error("the host closed before key " + std::to_string(count));
  }
}

std::string Watcher::wait_for_end() {
  while (read_one()) {
  }
  return last_;
}

RawConnection::RawConnection(const std::string& address, const std::string& from) {
  connect(socket_, io_, address, from);
}

void RawConnection::write(const std::string& bytes) { asio::write(socket_, asio::buffer(bytes)); }

std::string RawConnection::read_to_end() {
  std::string all;
  char bytes[4096];
  for (;;) {
    boost::system::error_code error;
    const std::size_t got = socket_.read_some(asio::buffer(bytes), error);
    if (error) return all;
    all.append(bytes, got);
  }
}

std::vector<std::string> file_lines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::istringstream stream(read_file(path));
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

}  // namespace td::testing

namespace td::testing {

std::optional<TestCertificate> make_certificate(const TempDir& dir, const std::string& name,
                                                const std::string& subject_names) {
  TestCertificate made{dir.path() / (name + ".crt"), dir.path() / (name + ".key")};
  const std::string command =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
      "-subj /CN=" +
      name + " -addext subjectAltName=" + subject_names + " -keyout '" + made.key.string() +
      "' -out '" + made.certificate.string() + "' >/dev/null 2>&1";
  // A missing openssl and a failed run both give a non-zero status.
  if (std::system(command.c_str()) != 0) return std::nullopt;
  return made;
}

std::string https_exchange(const std::string& address, const std::string& request,
                           const std::filesystem::path& trusted) {
  asio::io_context io;
  asio::ssl::context context(asio::ssl::context::tls_client);
  context.load_verify_file(trusted.string());
  context.set_verify_mode(asio::ssl::verify_peer);
  asio::ssl::stream<tcp::socket> stream(io, context);
  connect(stream.next_layer(), io, address);
  boost::system::error_code error;
  // A refused certificate comes back as text, so a test can check for it; a failure to connect
  // still throws.
  stream.handshake(asio::ssl::stream_base::client, error);
  if (error) return "handshake failed: " + error.message();
  asio::write(stream, asio::buffer(request));
  std::string all;
  char bytes[4096];
  for (;;) {
    const std::size_t got = stream.read_some(asio::buffer(bytes), error);
    // Only an error ends the loop, so the answer is returned once the server closes, not when the
    // HTTP response is complete.
    if (error) return all;
    all.append(bytes, got);
  }
}

}  // namespace td::testing
