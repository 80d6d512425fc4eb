#include "http/http_session.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/range/iterator_range.hpp>
#include <limits>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "api/api_router.h"
#include "camera/camera_session.h"
#include "http/forwarded_for.h"
#include "http/request_framing.h"
#include "microphone/microphone_session.h"
#include "relay/worker_relay.h"
#include "relay/worker_stream_relay.h"
#include "server_context.h"
#include "signalling/ws_session.h"
#include "speech/recognize_session.h"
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
  peer_ = client_;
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
  token_holder_ = false;
  upgrade_ = false;
  recognize_ = false;
  camera_ = false;
  microphone_ = false;
  worker_socket_ = false;
  worker_path_.clear();
  ws_protocol_.clear();
  body_ticket_.release();
  reply_ = {};
  ticket_.set_waiting(true);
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
  ticket_.set_waiting(false);
  reply_.keep_alive = false;
  if (ec == http::error::header_limit) return send(error_response(reply_, 431, "Request headers are too large"));
  if (ec == http::error::body_limit) return send(error_response(reply_, 413, "Request body is too large"));
  if (ec) return send(error_response(reply_, 400, "Malformed HTTP request"));

  const auto& request = parser_->get();
  take_forwarded_client(request);
  method_ = std::string(request.method_string());
  target_ = std::string(request.target());
  reply_.version = request.version();
  reply_.keep_alive = request.keep_alive();
  // A request whose end cannot be found would have its body read as the next request.
  if (auto refusal = frame(request)) {
    refusal->keep_alive(false);
    return send(std::move(*refusal));
  }
  if (auto refusal = screen(request)) {
    // Unread body bytes would be taken for the next request; such a refusal ends the connection.
    if (!parser_->is_done()) refusal->keep_alive(false);
    return send(std::move(*refusal));
  }
  if (upgrade_) return upgrade();
  parser_->body_limit(body_limit_for(*route_, context_.limits.unauthenticated_body_bytes));
  body_started_ = std::chrono::steady_clock::now();
  body_received_ = 0;
  if (expect_continue_ && !parser_->is_done()) {
    // The client holds its body back until it hears the request will be taken.
    static constexpr std::string_view interim = "HTTP/1.1 100 Continue\r\n\r\n";
    return net::async_write(stream_, net::buffer(interim.data(), interim.size()),
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec) return self->stream_.close();
                              self->read_body();
                            });
  }
  read_body();
}

// Piece by piece, each with the time its bytes so far have earned (a body that stalls or trickles
// gives its reservation back with its connection).
void HttpSession::read_body() {
  if (parser_->is_done()) return on_body({});
  const auto& limits = context_.limits;
  const BodyPace pace{limits.body_grace, limits.body_min_bytes_per_second, limits.http_body};
  stream_.expires_at(pace.deadline(body_started_, body_received_));
  http::async_read_some(stream_, buffer_, *parser_,
                        [self = shared_from_this()](beast::error_code ec, std::size_t bytes) {
                          if (ec) return self->on_body(ec);
                          self->body_received_ += bytes;
                          self->read_body();
                        });
}

// Behind a trusted reverse proxy the client is the one it names (join limits and the log count it).
void HttpSession::take_forwarded_client(const Parser::value_type& request) {
  if (!is_trusted_proxy(context_.access.trusted_proxies, peer_)) return;
  if (const auto it = request.find("X-Forwarded-For"); it != request.end()) {
    if (auto client = forwarded_client(it->value())) client_ = std::move(*client);
  }
}

std::optional<StringResponse> HttpSession::frame(const Parser::value_type& request) {
  std::string codings;
  for (const auto& field : boost::make_iterator_range(request.equal_range(http::field::transfer_encoding))) {
    if (!codings.empty()) codings += ", ";
    codings += field.value();
  }
  if (const auto refusal = check_transfer_encoding(codings, request.count(http::field::transfer_encoding) > 0,
                                                   request.count(http::field::content_length) > 0, request.version()))
    return error_response(reply_, refusal->status, refusal->message);
  const auto expect = check_expect(request[http::field::expect], request.count(http::field::expect) > 0);
  if (expect == ExpectVerdict::refuse) return error_response(reply_, 417, "Only Expect: 100-continue is understood");
  expect_continue_ = expect == ExpectVerdict::send_continue && request.version() >= 11;
  auto target = split_target(request.target());
  if (!target) return error_response(reply_, 400, "Malformed request target");
  // An absolute-form target names the host it is for; it must be this server, as for Host.
  if (target->authority && !host_allowed(context_.access, *target->authority))
    return error_response(reply_, 403, "This server only answers requests addressed to its own loopback address");
  origin_target_ = std::move(target->origin_form);
  return std::nullopt;
}

std::optional<StringResponse> HttpSession::screen(const Parser::value_type& request) {
  const auto& access = context_.access;
  // Two Host headers are read differently by different parsers; only one is taken.
  if (request.count(http::field::host) != 1) return error_response(reply_, 400, "Send exactly one Host header");
  if (!host_allowed(access, request[http::field::host]))
    return error_response(reply_, 403, "This server only answers requests addressed to its own loopback address");
  // Likewise for Origin: the first and the last of two may be judged differently.
  if (request.count(http::field::origin) > 1) return error_response(reply_, 400, "Send at most one Origin header");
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
  const std::string_view path = target_path(origin_target_);
  const auto& token = context_.router.token();
  token_holder_ = bearer_matches(request[http::field::authorization], token);
  if (path.substr(0, kWorkerRelayPrefix.size()) == kWorkerRelayPrefix) return screen_worker(request);
  // Both sockets act for the user, so both need the session token, offered as a subprotocol since
  // a browser cannot set headers on a WebSocket (or as the bearer header, for programs).
  const auto socket_upgrade = [&](std::string_view protocol, const char* what) -> std::optional<StringResponse> {
    if (!beast::websocket::is_upgrade(request))
      return error_response(reply_, 426, "Connect to " + std::string(path) + " with a WebSocket");
    if (!websocket_key_valid(request[http::field::sec_websocket_key], request.count(http::field::sec_websocket_key))) {
      // A broken handshake ends the connection, as the WebSocket layer's own refusals do.
      auto response = error_response(reply_, 400, "Sec-WebSocket-Key must be 16 bytes in base64");
      response.keep_alive(false);
      return response;
    }
    const std::string_view protocols = request[http::field::sec_websocket_protocol];
    if (!ws_protocols_carry_token(protocols, token) && !token_holder_) {
      auto response = error_response(reply_, 401, std::string("The ") + what + " socket needs the session token");
      response.set(http::field::www_authenticate, "Bearer");
      return response;
    }
    ws_protocol_ = ws_answer_protocol(protocols, protocol);
    upgrade_ = true;
    return std::nullopt;
  };
  if (path == "/ws") return socket_upgrade(kSignalProtocol, "signalling");
  if (path == "/ws/recognize") {
    recognize_ = true;
    return socket_upgrade(kRecognizeProtocol, "recognition");
  }
  if (path == "/ws/camera") {
    camera_ = true;
    return socket_upgrade(kCameraProtocol, "camera");
  }
  if (path == "/ws/microphone") {
    microphone_ = true;
    return socket_upgrade(kMicrophoneProtocol, "microphone");
  }
  if (beast::websocket::is_upgrade(request))
    return error_response(reply_, 404,
                          "WebSocket upgrades are only on /ws, /ws/recognize, /ws/camera and /ws/microphone");
  if (request.method() == http::verb::options) {
    if (!reply_.cors_origin) return error_response(reply_, 403, "A CORS preflight needs an allowed Origin");
    return preflight_response(reply_, request["Access-Control-Request-Private-Network"] == "true");
  }
  route_ = find_route(path);
  if (route_ == nullptr) return error_response(reply_, 404, "Not found");
  const bool method_ok =
      (request.method() == http::verb::get && route_->get) || (request.method() == http::verb::post && route_->post);
  if (!method_ok) {
    auto response = error_response(reply_, 405, "Method not allowed");
    response.set(http::field::allow, allow_header(*route_));
    return response;
  }
  // Nothing of a body is read for an endpoint that can only refuse.
  if (const auto why = context_.router.unconfigured(*route_)) {
    return json_response(reply_, 503, error_reply(503, std::string(*why)).body);
  }
  if (route_->needs_token && !token_holder_) {
    auto response = error_response(reply_, 401, "Missing or invalid access token");
    response.set(http::field::www_authenticate, "Bearer");
    return response;
  }
  const std::size_t limit = body_limit_for(*route_, context_.limits.unauthenticated_body_bytes);
  const auto length = parser_->content_length();
  if (length && *length > limit)
    return error_response(reply_, 413, "Request body is too large for " + std::string(path));
  // A body of undeclared length (chunked) may grow to the route's limit, so that much is reserved.
  const std::size_t reserve = length ? static_cast<std::size_t>(*length) : (parser_->chunked() ? limit : 0);
  if (reserve > 0 && !context_.bodies.reserve(reserve, body_ticket_)) {
    auto response = error_response(reply_, 503, "The server is busy with other large requests; try again in a moment");
    response.set(http::field::retry_after, "1");
    return response;
  }
  return std::nullopt;
}

// The GPU worker's calls under the relay prefix: the key in the address stands for the session
// token; sockets are carried to the worker, everything else goes through the route's checks.
std::optional<StringResponse> HttpSession::screen_worker(const Parser::value_type& request) {
  const std::string key = context_.router.worker_relay_key();
  const auto worker_path = worker_path_of(origin_target_, key);
  if (key.empty()) return error_response(reply_, 503, "The PersonaLive GPU service is not configured on this server");
  if (!worker_path) return error_response(reply_, 404, "Not found");
  target_ = std::string(kWorkerRelayPrefix) + "…" + *worker_path;
  worker_path_ = *worker_path;
  if (beast::websocket::is_upgrade(request)) {
    worker_socket_ = true;
    upgrade_ = true;
    return std::nullopt;
  }
  route_ = find_route(kWorkerRelayPrefix);
  if (request.method() != http::verb::get && request.method() != http::verb::post) {
    auto response = error_response(reply_, 405, "Method not allowed");
    response.set(http::field::allow, allow_header(*route_));
    return response;
  }
  token_holder_ = true;
  const std::size_t limit = body_limit_for(*route_, context_.limits.unauthenticated_body_bytes);
  const auto length = parser_->content_length();
  if (length && *length > limit) return error_response(reply_, 413, "Request body is too large for the GPU worker");
  const std::size_t reserve = length ? static_cast<std::size_t>(*length) : (parser_->chunked() ? limit : 0);
  if (reserve > 0 && !context_.bodies.reserve(reserve, body_ticket_)) {
    auto response = error_response(reply_, 503, "The server is busy with other large requests; try again in a moment");
    response.set(http::field::retry_after, "1");
    return response;
  }
  return std::nullopt;
}

void HttpSession::upgrade() {
  auto request = parser_->release();
  if (worker_socket_) {
    const auto worker = socket_target(context_.router.worker_socket_address(worker_path_));
    if (!worker) return send(error_response(reply_, 502, "The configured GPU worker address is not usable"));
    WorkerStreamRelay::Origin origin{client_, started_, target_};
    auto relay =
        std::make_shared<WorkerStreamRelay>(stream_.release_socket(), context_, std::move(ticket_), origin, *worker);
    return relay->run(std::move(request));
  }
  if (recognize_) {
    RecognizeSession::Origin origin{client_, started_, ws_protocol_};
    auto session = std::make_shared<RecognizeSession>(stream_.release_socket(), context_, *context_.recognition,
                                                      std::move(ticket_), origin);
    return session->run(std::move(request));
  }
  if (microphone_) {
    MicrophoneSession::Origin origin{client_, started_, ws_protocol_};
    auto session = std::make_shared<MicrophoneSession>(stream_.release_socket(), context_, *context_.microphone,
                                                       std::move(ticket_), origin);
    return session->run(std::move(request));
  }
  if (camera_) {
    CameraSession::Origin origin{client_, started_, ws_protocol_};
    auto session = std::make_shared<CameraSession>(stream_.release_socket(), context_, *context_.camera,
                                                   std::move(ticket_), origin);
    return session->run(std::move(request));
  }
  WsSession::Origin origin{client_, started_, ws_protocol_};
  auto session = std::make_shared<WsSession>(stream_.release_socket(), context_, std::move(ticket_), origin);
  session->run(std::move(request));
}

void HttpSession::on_body(beast::error_code ec) {
  if (ec) body_ticket_.release();
  if (ec == http::error::body_limit) {
    reply_.keep_alive = false;
    return send(error_response(reply_, 413, "Request body is too large"));
  }
  // A malformed body (a bad chunk size) gets its status line; a client that went away gets nothing.
  if (ec && ec.category() == http::make_error_code(http::error::bad_chunk).category() &&
      ec != http::error::partial_message && ec != http::error::end_of_stream) {
    reply_.keep_alive = false;
    return send(error_response(reply_, 400, "Malformed request body"));
  }
  if (ec) return stream_.close();
  auto& request = parser_->get();
  std::string content_type(request[http::field::content_type]);
  if (route_->kind == RouteKind::personalive_worker) {
    ProxyCall call;
    call.method = std::string(request.method_string());
    call.target = worker_path_;
    for (const auto name : {http::field::content_type, http::field::accept}) {
      if (const auto it = request.find(name); it != request.end())
        call.headers.emplace_back(std::string(it->name_string()), std::string(it->value()));
    }
    call.body = std::move(request.body());
    parser_.reset();
    context_.router.handle_worker(std::move(call), reply_fn());
    return body_ticket_.release();
  }
  if (route_->kind == RouteKind::fal_proxy) {
    // The proxy forwards the request's method and headers too; its bodies are small (2 MiB at most).
    auto call = proxy_call(request);
    parser_.reset();
    context_.router.handle_proxy(*route_, std::move(call), reply_fn());
    return body_ticket_.release();
  }
  std::string body = std::move(request.body());
  parser_.reset();
  dispatch_body(std::move(body), std::move(content_type));
}

ReplyFn HttpSession::reply_fn() {
  auto self = shared_from_this();
  return [self](ApiReply reply) {
    net::post(self->stream_.get_executor(),
              [self, reply = std::move(reply)]() mutable { self->answer(std::move(reply)); });
  };
}

void HttpSession::dispatch_body(std::string body, std::string content_type) {
  auto self = shared_from_this();
  auto reply = reply_fn();
  if (body.size() < context_.limits.large_body_bytes) {
    context_.router.handle(*route_, content_type, body, std::move(reply), token_holder_);
    return body_ticket_.release();
  }
  // The body's reservation goes with it and ends when its memory is freed.
  net::post(context_.parsers, [self, route = route_, token_holder = token_holder_, body = std::move(body),
                               content_type = std::move(content_type), ticket = std::move(body_ticket_),
                               reply = std::move(reply)]() mutable {
    self->context_.router.handle(*route, content_type, body, std::move(reply), token_holder);
    std::string().swap(body);
    ticket.release();
#if defined(__GLIBC__)
    // glibc keeps freed large-request memory in its heaps; give it back to the system.
    malloc_trim(0);
#endif
  });
}

void HttpSession::answer(ApiReply reply) {
  if (reply.raw) {
    auto response = raw_response(reply_, reply.status, reply.raw_type, std::move(*reply.raw));
    std::string exposed;
    for (const auto& [name, value] : reply.raw_headers) {
      response.insert(name, value);
      if (exposed.find(name) == std::string::npos) exposed += (exposed.empty() ? "" : ", ") + name;
    }
    // A page on another origin reads them only when told it may (x-fal-request-id, for one).
    if (!exposed.empty() && reply_.cors_origin) response.set(http::field::access_control_expose_headers, exposed);
    return send(std::move(response));
  }
  send(json_response(reply_, reply.status, reply.body));
}

void HttpSession::send(StringResponse response) {
  if (context_.log) {
    const auto took =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started_);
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
