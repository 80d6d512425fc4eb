#include "http/http_session.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <limits>

#include "api/api_router.h"
#include "server_context.h"
#include "signalling/ws_session.h"
#include "vendors/cloud_services.h"

namespace nuvora {

namespace beast = boost::beast;
namespace net = boost::asio;

namespace {

std::string client_text(const Socket& socket) {
  beast::error_code ec;
  const auto endpoint = socket.remote_endpoint(ec);
  return ec ? std::string("-") : endpoint.address().to_string();
}

std::string allow_header(const Route& route) {
  if (route.get && route.post) return "GET, POST, OPTIONS";
  return route.get ? "GET, OPTIONS" : "POST, OPTIONS";
}

// What the fal proxy forwards: the target, the body and the headers fal's client relies on; never
// the caller's Authorization (the session token) or hop-by-hop headers.
ProxyCall proxy_call(http::request<http::string_body>& request) {
  ProxyCall call;
  call.method = std::string(request.method_string());
  if (const auto it = request.find("x-fal-target-url"); it != request.end()) call.target = std::string(it->value());
  for (const auto& field : request) {
    std::string name(field.name_string());
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool fal = name.rfind("x-fal-", 0) == 0 && name != "x-fal-target-url";
    if (fal || name == "content-type" || name == "accept") call.headers.emplace_back(name, std::string(field.value()));
  }
  call.body = std::move(request.body());
  return call;
}

}  // namespace

HttpSession::HttpSession(Socket&& socket, ServerContext& context, ConnectionRegistry::Ticket ticket)
    : stream_(std::move(socket)), context_(context), ticket_(std::move(ticket)) {
  client_ = client_text(stream_.socket());
}

void HttpSession::run() {
  ticket_.track(weak_from_this());
  net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->do_read(); });
}

void HttpSession::shut_down() {
  net::post(stream_.get_executor(), [self = shared_from_this()] { self->stream_.close(); });
}

void HttpSession::do_read() {
  parser_.emplace();
  parser_->header_limit(static_cast<std::uint32_t>(context_.limits.header_bytes));
  // Beast checks Content-Length against the body limit while reading the header; the limit of the
  // route is only known after it, so screen() compares the length and on_header sets the limit.
  parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
  route_ = nullptr;
  reply_ = {};
  stream_.expires_after(context_.limits.http_idle);
  http::async_read_header(stream_, buffer_, *parser_,
                          [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_header(ec); });
}

void HttpSession::on_header(beast::error_code ec) {
  started_ = std::chrono::steady_clock::now();
  method_ = "-";
  target_ = "-";
  if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == net::error::operation_aborted ||
      ec == net::error::connection_reset || ec == net::error::eof) {
    return stream_.close();
  }
  reply_.keep_alive = false;
  if (ec == http::error::header_limit) return send(error_response(reply_, 431, "Request headers are too large"));
  if (ec == http::error::body_limit) return send(error_response(reply_, 413, "Request body is too large"));
  if (ec) return send(error_response(reply_, 400, "Malformed HTTP request"));

  const auto& request = parser_->get();
  method_ = std::string(request.method_string());
  target_ = std::string(request.target());
  reply_.version = request.version();
  reply_.keep_alive = request.keep_alive();
  if (auto refusal = screen(request)) {
    // Unread body bytes would be taken for the next request; such a refusal ends the connection.
    if (!parser_->is_done()) refusal->keep_alive(false);
    return send(std::move(*refusal));
  }
  if (beast::websocket::is_upgrade(request)) return upgrade();
  parser_->body_limit(route_->body_limit);
  stream_.expires_after(context_.limits.http_body);
  http::async_read(stream_, buffer_, *parser_,
                   [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_body(ec); });
}

std::optional<StringResponse> HttpSession::screen(const Parser::value_type& request) {
  const auto& access = context_.access;
  if (!host_allowed(access, request[http::field::host]))
    return error_response(reply_, 403, "This server only answers requests addressed to its own loopback address");
  std::optional<std::string_view> origin;
  if (const auto it = request.find(http::field::origin); it != request.end()) origin = it->value();
  switch (check_origin(access, origin)) {
    case OriginVerdict::refused:
      return error_response(reply_, 403, "Origin not allowed");
    case OriginVerdict::allowed:
      reply_.cors_origin = std::string(*origin);
      break;
    case OriginVerdict::absent:
      break;
  }
  const std::string_view path = target_path(request.target());
  if (path == "/ws") {
    if (beast::websocket::is_upgrade(request)) return std::nullopt;
    return error_response(reply_, 426, "Connect to /ws with a WebSocket");
  }
  if (request.method() == http::verb::options) {
    if (!reply_.cors_origin) return error_response(reply_, 403, "A CORS preflight needs an allowed Origin");
    return preflight_response(reply_, request["Access-Control-Request-Private-Network"] == "true");
  }
  route_ = find_route(path);
  if (route_ == nullptr) return error_response(reply_, 404, "Not found");
  const bool method_ok = (request.method() == http::verb::get && route_->get) ||
                         (request.method() == http::verb::post && route_->post);
  if (!method_ok) {
    auto response = error_response(reply_, 405, "Method not allowed");
    response.set(http::field::allow, allow_header(*route_));
    return response;
  }
  if (route_->needs_token && !bearer_matches(request[http::field::authorization], context_.router.token())) {
    auto response = error_response(reply_, 401, "Missing or invalid access token");
    response.set(http::field::www_authenticate, "Bearer");
    return response;
  }
  if (const auto length = parser_->content_length(); length && *length > route_->body_limit)
    return error_response(reply_, 413, "Request body is too large for " + std::string(path));
  return std::nullopt;
}

void HttpSession::upgrade() {
  auto request = parser_->release();
  WsSession::Origin origin{client_, started_};
  auto session = std::make_shared<WsSession>(stream_.release_socket(), context_, std::move(ticket_), origin);
  session->run(std::move(request));
}

void HttpSession::on_body(beast::error_code ec) {
  if (ec == http::error::body_limit) {
    reply_.keep_alive = false;
    return send(error_response(reply_, 413, "Request body is too large"));
  }
  if (ec) return stream_.close();
  auto& request = parser_->get();
  const std::string content_type(request[http::field::content_type]);
  auto self = shared_from_this();
  ReplyFn reply = [self](ApiReply reply) {
    net::post(self->stream_.get_executor(), [self, reply = std::move(reply)]() mutable { self->answer(std::move(reply)); });
  };
  if (route_->kind == RouteKind::fal_proxy) {
    context_.router.handle_proxy(*route_, proxy_call(request), std::move(reply));
  } else {
    context_.router.handle(*route_, content_type, request.body(), std::move(reply));
  }
  parser_.reset();  // the body (up to tens of megabytes) is not needed any more
}

void HttpSession::answer(ApiReply reply) {
  if (reply.raw) return send(raw_response(reply_, reply.status, reply.raw_type, std::move(*reply.raw)));
  send(json_response(reply_, reply.status, reply.body));
}

void HttpSession::send(StringResponse response) {
  if (context_.log) {
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started_);
    context_.log(request_log_line(client_, method_, target_, response.result_int(), took));
  }
  response_ = std::make_shared<StringResponse>(std::move(response));
  const bool close = response_->need_eof();
  stream_.expires_after(context_.limits.http_body);
  http::async_write(stream_, *response_, [self = shared_from_this(), close](beast::error_code ec, std::size_t) {
    self->on_write(close, ec);
  });
}

void HttpSession::on_write(bool close, beast::error_code ec) {
  response_.reset();
  if (ec) return stream_.close();
  if (close) return linger_close();
  do_read();
}

// Closing at once while the client is still sending would reset the connection and could destroy
// the reply before the client reads it; shut the sending side and drain for a moment instead.
void HttpSession::linger_close() {
  beast::error_code ec;
  stream_.socket().shutdown(net::ip::tcp::socket::shutdown_send, ec);
  stream_.expires_after(std::chrono::seconds(2));
  stream_.async_read_some(net::buffer(drain_),
                          [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_drain(ec); });
}

void HttpSession::on_drain(beast::error_code ec) {
  if (ec) return stream_.close();
  stream_.async_read_some(net::buffer(drain_),
                          [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_drain(ec); });
}

}  // namespace nuvora
