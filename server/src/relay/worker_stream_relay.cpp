#include "relay/worker_stream_relay.h"

#include <openssl/ssl.h>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/beast/core/buffers_to_string.hpp>

#include "request_log.h"
#include "server_context.h"

namespace nuvora {

namespace beast = boost::beast;
namespace net = boost::asio;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {
constexpr auto kWorkerConnectLimit = std::chrono::seconds(10);
}

WorkerStreamRelay::WorkerStreamRelay(Socket&& socket, ServerContext& context, ConnectionRegistry::Ticket ticket,
                                     Origin origin, SocketTarget worker)
    : page_(std::move(socket)),
      context_(context),
      ticket_(std::move(ticket)),
      origin_(std::move(origin)),
      target_(std::move(worker)),
      tls_(net::ssl::context::tls_client),
      resolver_(page_.get_executor()) {
  tls_.set_default_verify_paths();
  tls_.set_verify_mode(net::ssl::verify_peer);
}

template <typename F>
void WorkerStreamRelay::with_worker(F&& f) {
  if (auto* plain = std::get_if<std::unique_ptr<Plain>>(&worker_)) return f(**plain);
  if (auto* secure = std::get_if<std::unique_ptr<Secure>>(&worker_)) return f(**secure);
}

void WorkerStreamRelay::run(beast::http::request<beast::http::string_body> request) {
  ticket_.track(weak_from_this());
  websocket::stream_base::timeout timeout{};
  timeout.handshake_timeout = context_.limits.ws_handshake;
  timeout.idle_timeout = context_.limits.ws_idle;
  timeout.keep_alive_pings = true;
  page_.set_option(timeout);
  page_.read_message_max(context_.limits.ws_message_bytes);
  page_.set_option(websocket::stream_base::decorator(
      [](websocket::response_type& response) { response.set(beast::http::field::server, "nuvora-server"); }));
  page_.async_accept(request, [self = shared_from_this()](beast::error_code ec) { self->on_accept(ec); });
}

void WorkerStreamRelay::shut_down() {
  net::dispatch(page_.get_executor(),
                [self = shared_from_this()] { self->end(websocket::close_reason(websocket::close_code::going_away)); });
}

void WorkerStreamRelay::on_accept(beast::error_code ec) {
  if (context_.log) {
    const auto took =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - origin_.started);
    context_.log(request_log_line(origin_.client, "GET", origin_.log_target, ec ? 400 : 101, took));
  }
  if (ec) return end(websocket::close_reason(websocket::close_code::protocol_error));
  resolver_.async_resolve(target_.host, target_.port,
                          [self = shared_from_this()](beast::error_code ec, tcp::resolver::results_type results) {
                            self->on_resolved(ec, std::move(results));
                          });
}

void WorkerStreamRelay::on_resolved(beast::error_code ec, tcp::resolver::results_type results) {
  if (ended_) return;
  if (ec) return fail("cannot resolve " + target_.host + ": " + ec.message());
  auto connected = [self = shared_from_this()](beast::error_code ec, const tcp::endpoint&) { self->on_connected(ec); };
  if (target_.secure) {
    auto stream = std::make_unique<Secure>(page_.get_executor(), tls_);
    beast::get_lowest_layer(*stream).expires_after(kWorkerConnectLimit);
    beast::get_lowest_layer(*stream).async_connect(results, connected);
    worker_ = std::move(stream);
  } else {
    auto stream = std::make_unique<Plain>(page_.get_executor());
    beast::get_lowest_layer(*stream).expires_after(kWorkerConnectLimit);
    beast::get_lowest_layer(*stream).async_connect(results, connected);
    worker_ = std::move(stream);
  }
}

void WorkerStreamRelay::on_connected(beast::error_code ec) {
  if (ended_) return;
  if (ec) return fail("cannot connect to " + target_.host_header + ": " + ec.message());
  auto opened = [self = shared_from_this()](beast::error_code ec) { self->on_worker_open(ec); };
  auto handshake = [this, opened](auto& ws) {
    beast::get_lowest_layer(ws).expires_never();
    websocket::stream_base::timeout timeout = websocket::stream_base::timeout::suggested(beast::role_type::client);
    timeout.handshake_timeout = kWorkerConnectLimit;
    ws.set_option(timeout);
    ws.read_message_max(context_.limits.ws_message_bytes);
    ws.async_handshake(target_.host_header, target_.target, opened);
  };
  if (auto* secure = std::get_if<std::unique_ptr<Secure>>(&worker_)) {
    auto& tls = (*secure)->next_layer();
    // SNI and the name the certificate must carry.
    SSL_set_tlsext_host_name(tls.native_handle(), target_.host.c_str());
    tls.set_verify_callback(net::ssl::host_name_verification(target_.host));
    beast::get_lowest_layer(**secure).expires_after(kWorkerConnectLimit);
    tls.async_handshake(net::ssl::stream_base::client, [self = shared_from_this(), handshake](beast::error_code ec) {
      if (self->ended_) return;
      if (ec) return self->fail("TLS with " + self->target_.host_header + " failed: " + ec.message());
      self->with_worker(handshake);
    });
    return;
  }
  with_worker(handshake);
}

void WorkerStreamRelay::on_worker_open(beast::error_code ec) {
  if (ended_) return;
  if (ec) return fail("the worker refused the socket: " + ec.message());
  read_page();
  read_worker();
}

void WorkerStreamRelay::read_page() {
  page_.async_read(up_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
    if (self->ended_) return;
    if (ec) return self->end(self->page_.reason());
    const bool binary = self->page_.got_binary();
    self->with_worker([&](auto& ws) {
      ws.binary(binary);
      ws.async_write(self->up_.data(), [self](beast::error_code ec, std::size_t) {
        if (self->ended_) return;
        if (ec) return self->end(websocket::close_reason(websocket::close_code::going_away));
        self->up_.consume(self->up_.size());
        self->read_page();
      });
    });
  });
}

void WorkerStreamRelay::read_worker() {
  with_worker([this](auto& ws) {
    ws.async_read(down_, [self = shared_from_this(), &ws](beast::error_code ec, std::size_t) {
      if (self->ended_) return;
      if (ec) {
        const auto reason = ws.reason();
        return self->end(reason.code == websocket::close_code::none
                             ? websocket::close_reason(websocket::close_code::going_away)
                             : reason);
      }
      self->page_.binary(ws.got_binary());
      self->page_.async_write(self->down_.data(), [self](beast::error_code ec, std::size_t) {
        if (self->ended_) return;
        if (ec) return self->end(websocket::close_reason(websocket::close_code::going_away));
        self->down_.consume(self->down_.size());
        self->read_worker();
      });
    });
  });
}

void WorkerStreamRelay::fail(const std::string& why) {
  if (context_.log) context_.log("worker socket " + origin_.log_target + ": " + why);
  // The page hears it as a close with the reason (at most 123 bytes in a close frame).
  std::string reason = "Cannot reach your GPU worker: " + why;
  if (reason.size() > 120) reason.resize(120);
  end(websocket::close_reason(websocket::close_code::try_again_later, reason));
}

void WorkerStreamRelay::end(websocket::close_reason reason) {
  if (ended_) return;
  ended_ = true;
  resolver_.cancel();
  if (reason.code == websocket::close_code::none || reason.code == websocket::close_code::no_status)
    reason = websocket::close_reason(websocket::close_code::normal);
  auto self = shared_from_this();
  if (page_.is_open())
    page_.async_close(reason, [self](beast::error_code) {});
  else
    beast::get_lowest_layer(page_).close();
  with_worker([self, reason](auto& ws) {
    if (ws.is_open())
      ws.async_close(reason, [self](beast::error_code) {});
    else
      beast::get_lowest_layer(ws).close();
  });
}

}  // namespace nuvora
