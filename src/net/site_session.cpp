// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/site_session.hpp"

#include <boost/beast/websocket.hpp>

#include "net/player_session.hpp"
#include "net/refused_page_socket.hpp"
#include "net/table_path.hpp"

namespace td::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

constexpr std::size_t header_limit = 8192;
constexpr int requests_per_connection = 32;
// Where a table server serves its page, which offers to open, join or
// watch a table; "/" and a table's link /t/CODE send the browser there.
constexpr std::string_view tables_page = "/tables";

}  // namespace

SiteSession::SiteSession(GameHost::Network& network, GameStream stream, Admission::Ticket ticket)
    : network_(network), stream_(std::move(stream)), slot_(network, ticket) {}

void SiteSession::start() {
  slot_.held_by(weak_from_this());
  if (stream_.secure()) return handshake();
  read();
}

// The TLS handshake comes whole as soon as a request must; one that fails
// (a browser that does not trust the certificate, a request in clear) is a
// request not understood.
void SiteSession::handshake() {
  beast::get_lowest_layer(stream_).expires_after(network_.timings.hello);
  stream_.async_handshake(asio::ssl::stream_base::server,
                          [self = shared_from_this()](beast::error_code error) {
                            // Given up (or the host going): no fault of the
                            // connection's.
                            if (self->shut_) return;
                            if (error == beast::error::timeout) {
                              self->network_.count([](HostCounts& c) { ++c.no_hello; });
                              return self->close();
                            }
                            if (error == asio::error::operation_aborted) return self->close();
                            if (error) {
                              self->network_.count([](HostCounts& c) { ++c.bad_requests; });
                              return self->close();
                            }
                            self->read();
                          });
}

void SiteSession::shut() {
  if (upgraded_) return;
  shut_ = true;
  close();
}

void SiteSession::read() {
  parser_.emplace();
  parser_->header_limit(header_limit);
  parser_->body_limit(0);
  // The first HTTP request comes whole as soon as a hello must, and each
  // after it as soon as an idle keep-alive is closed: whole, so that
  // sending it a byte at a time holds the connection no longer.
  beast::get_lowest_layer(stream_).expires_after(requests_ == 0 ? network_.timings.hello
                                                                : network_.timings.keep_alive);
  http::async_read(stream_, buffer_, *parser_,
                   [self = shared_from_this()](beast::error_code error, std::size_t) {
                     // Given up (or the host going): whatever the read ended
                     // with, it is no fault of the request.
                     if (self->shut_) return;
                     if (error == beast::error::timeout && self->requests_ == 0) {
                       // Connected and said nothing in time.
                       self->network_.count([](HostCounts& c) { ++c.no_hello; });
                       return self->close();
                     }
                     if (error == http::error::end_of_stream || error == beast::error::timeout ||
                         error == asio::error::connection_reset || error == asio::error::eof ||
                         error == asio::error::operation_aborted) {
                       return self->close();
                     }
                     if (error) {
                       self->network_.count([](HostCounts& c) { ++c.bad_requests; });
                       return self->close();
                     }
                     self->answer();
                   });
}

void SiteSession::answer() {
  Request request = parser_->release();
  const std::string_view target = request.target();
  const std::string_view path = target.substr(0, target.find('?'));
  if (!network_.names.host_field(request[http::field::host], stream_.secure())) {
    network_.count([](HostCounts& c) { ++c.foreign_host; });
    return refuse(http::status::forbidden, "This host answers to its own addresses only.\n");
  }
  // A page of another site may not open the game's WebSocket in its
  // visitor's browser, nor read the host's pages.
  const auto origin = request.find(http::field::origin);
  if (origin != request.end() && !network_.names.origin_field(origin->value())) {
    network_.count([](HostCounts& c) { ++c.foreign_page; });
    return refuse(http::status::forbidden, "A page of another site may not join this game.\n");
  }
  if (network_.router && served_by_router(request, path)) return;
  if (path == play_path && websocket::is_upgrade(request)) return upgrade(std::move(request));
  ++requests_;
  slot_.progressed(Admission::Progress::answered);
  auto response = std::make_shared<http::response<http::string_body>>();
  response->version(request.version());
  response->set(http::field::server, "tickertape-duel");
  response->set(http::field::cache_control, "no-cache");
  response->set("X-Content-Type-Options", "nosniff");
  if (!network_.site.policy().empty()) {
    response->set("Content-Security-Policy", network_.site.policy());
  }
  const SiteFile* file = nullptr;
  if (request.method() != http::verb::get) {
    response->result(http::status::method_not_allowed);
    response->set(http::field::allow, "GET");
    response->body() = "Only GET is served here.\n";
  } else if (network_.router &&
             (path == "/" || path == "/join" || path == tables_page || table_link(path))) {
    answer_tables_page(*response, request, path);
  } else if (path == "/") {
    response->result(http::status::see_other);
    response->set(http::field::location, "/join");
  } else if (path == play_path) {
    response->result(http::status::upgrade_required);
    response->body() = "This address is the game's WebSocket.\n";
  } else if ((file = network_.site.find(path)) != nullptr) {
    response->result(http::status::ok);
    response->set(http::field::content_type, file->content_type);
    response->body() = file->body;
  } else if (path == "/join") {
    response->result(http::status::service_unavailable);
    response->body() = "This host has no browser build (" + network_.site.why() +
                       "). Join with: tickertape-duel --join " +
                       (stream_.secure() ? "wss://" : "") +
                       std::string(request[http::field::host]) + " --code CODE\n";
  } else {
    response->result(http::status::not_found);
    response->body() = "Not here.\n";
  }
  if (response->find(http::field::content_type) == response->end()) {
    response->set(http::field::content_type, "text/plain; charset=utf-8");
  }
  response->keep_alive(request.keep_alive() && requests_ < requests_per_connection);
  response->prepare_payload();
  http::async_write(stream_, *response,
                    [self = shared_from_this(), response](beast::error_code error, std::size_t) {
                      if (error || !response->keep_alive()) return self->close();
                      self->read();
                    });
}

void SiteSession::upgrade(Request request) {
  upgraded_ = true;
  slot_.progressed(Admission::Progress::upgraded);
  auto player = std::make_shared<PlayerSession>(network_, std::move(stream_), std::move(slot_));
  network_.keep_open(player);
  player->start(std::move(request));
}

bool SiteSession::served_by_router(Request& request, std::string_view path) {
  // Counted as a host counts wrong codes: by the client a proxy names.
  const std::string address =
      counted_client(network_.admission.limits(),
                     counted_peer(beast::get_lowest_layer(stream_).socket()).value_or(""),
                     request["X-Forwarded-For"]);
  if (websocket::is_upgrade(request) && path.starts_with("/t/")) {
    const TableRouter::Seating seating = network_.router->seating(request.target(), address);
    if (seating.table == nullptr && request.find(http::field::origin) != request.end()) {
      // A browser's page (every browser names the page's origin) cannot
      // read a refused upgrade's answer: it is told on the WebSocket.
      upgraded_ = true;
      auto refused =
          std::make_shared<RefusedPageSocket>(network_, std::move(stream_), std::move(slot_),
                                              seating.refusal.status, seating.refusal.body);
      network_.keep_open(refused);
      refused->start(std::move(request));
      return true;
    }
    if (seating.table == nullptr) {
      refuse(static_cast<http::status>(seating.refusal.status), seating.refusal.body);
      return true;
    }
    upgraded_ = true;
    slot_.progressed(Admission::Progress::upgraded);
    auto player = std::make_shared<PlayerSession>(*seating.table, std::move(stream_),
                                                  std::move(slot_), seating.watching);
    network_.keep_open(player);
    network_.router->took(address, player);
    player->start(std::move(request));
    return true;
  }
  if (request.method() != http::verb::get) return false;
  const std::optional<TableRouter::Page> page = network_.router->page(path, address);
  if (!page) return false;
  ++requests_;
  slot_.progressed(Admission::Progress::answered);
  refuse(static_cast<http::status>(page->status), page->body, page->content_type,
         request.keep_alive() && requests_ < requests_per_connection);
  return true;
}

// A table server's page, when it has the browser build: "/" (and the
// host's page, /join) and a table's link lead to it, the link with its
// code for the page to join at once.
// Without the build, each says in a line how to play from the program.
void SiteSession::answer_tables_page(Response& response, const Request& request,
                                     std::string_view path) const {
  const std::optional<std::string> code = table_link(path);
  const SiteFile* page = network_.site.find("/index.html");
  if (!network_.site.complete() || page == nullptr) {
    const std::string join = "tickertape-duel --join " +
                             std::string(stream_.secure() ? "wss://" : "") +
                             std::string(request[http::field::host]);
    response.result(http::status::service_unavailable);
    response.body() = "This server has no browser build (" + network_.site.why() + "). " +
                      (code ? "Join this table with: " + join + " --table " + *code
                            : "Open a table with: " + join + " --table new, or join one with " +
                                  join + " --table CODE") +
                      "\n";
    return;
  }
  if (path == tables_page) {
    response.result(http::status::ok);
    response.set(http::field::content_type, page->content_type);
    response.body() = page->body;
    return;
  }
  response.result(http::status::see_other);
  response.set(http::field::location,
               std::string(tables_page) + (code ? "?table=" + *code : std::string()));
}

void SiteSession::refuse(http::status status, const std::string& body,
                         const std::string& content_type, bool keep_alive) {
  auto response = std::make_shared<http::response<http::string_body>>(status, 11);
  response->set(http::field::server, "tickertape-duel");
  response->set(http::field::content_type, content_type);
  response->set(http::field::cache_control, "no-cache");
  response->body() = body;
  response->keep_alive(keep_alive);
  response->prepare_payload();
  http::async_write(stream_, *response,
                    [self = shared_from_this(), response](beast::error_code error, std::size_t) {
                      if (error || !response->keep_alive()) return self->close();
                      self->read();
                    });
}

void SiteSession::close() {
  beast::error_code ignored;
  beast::get_lowest_layer(stream_).socket().shutdown(tcp::socket::shutdown_both, ignored);
  beast::get_lowest_layer(stream_).close();
}

}  // namespace td::net
