#include "http/listener.h"

#include <boost/asio/post.hpp>

#include "http/forwarded_for.h"
#include "http/http_session.h"
#include "server_context.h"

namespace nuvora {

namespace net = boost::asio;

Listener::Listener(std::vector<net::io_context*> pool, const net::ip::tcp::endpoint& endpoint, ServerContext& context)
    : pool_(std::move(pool)),
      acceptor_(pool_.front()->get_executor()),
      retry_(pool_.front()->get_executor()),
      context_(context) {
  acceptor_.open(endpoint.protocol());
  acceptor_.set_option(net::socket_base::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen(net::socket_base::max_listen_connections);
  port_ = acceptor_.local_endpoint().port();
}

void Listener::run() {
  net::post(acceptor_.get_executor(), [self = shared_from_this()] { self->do_accept(); });
}

void Listener::stop() {
  net::post(acceptor_.get_executor(), [self = shared_from_this()] {
    boost::system::error_code ec;
    self->acceptor_.close(ec);
    self->retry_.cancel();
  });
}

void Listener::do_accept() {
  socket_.emplace(pool_[next_++ % pool_.size()]->get_executor());
  acceptor_.async_accept(*socket_, [self = shared_from_this()](boost::beast::error_code ec) { self->on_accept(ec); });
}

void Listener::on_accept(boost::beast::error_code ec) {
  if (!acceptor_.is_open()) return;
  if (ec) {
    // Out of descriptors or a similar passing condition: wait a little rather than spin.
    retry_.expires_after(std::chrono::milliseconds(50));
    retry_.async_wait([self = shared_from_this()](boost::beast::error_code wait_ec) {
      if (!wait_ec) self->do_accept();
    });
    return;
  }
  Socket socket = std::move(*socket_);
  boost::system::error_code peer_ec;
  const auto peer = socket.remote_endpoint(peer_ec);
  const std::string address = peer_ec ? std::string() : peer.address().to_string();
  const bool limited = !is_trusted_proxy(context_.access.trusted_proxies, address);
  if (auto ticket = peer_ec ? std::nullopt : context_.connections.admit(address, limited)) {
    // Signalling frames are small and latency-bound; never hold them back for coalescing.
    boost::system::error_code ignored;
    socket.set_option(net::ip::tcp::no_delay(true), ignored);
    std::make_shared<HttpSession>(std::move(socket), context_, std::move(*ticket))->run();
  } else {
    boost::system::error_code ignored;
    socket.close(ignored);  // over a cap: refuse at once rather than queue
  }
  do_accept();
}

}  // namespace nuvora
