#pragma once
// One socket of the GPU worker carried through the server: the page's WebSocket is accepted here,
// a WebSocket to the worker (ws:// or wss://, the certificate checked against the system's
// authorities and the worker's name) is opened beside it, and every message goes on as it came,
// binary or text, one at a time in each direction, so the page's own flow control still holds.
// Either side closing closes the other.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "connection_registry.h"
#include "net_types.h"
#include "relay/worker_relay.h"

namespace nuvora {

struct ServerContext;

class WorkerStreamRelay : public Closable, public std::enable_shared_from_this<WorkerStreamRelay> {
 public:
  struct Origin {
    std::string client;
    std::chrono::steady_clock::time_point started;
    std::string log_target;  // the request target without the relay key
  };
  WorkerStreamRelay(Socket&& socket, ServerContext& context, ConnectionRegistry::Ticket ticket, Origin origin,
                    SocketTarget worker);
  void run(boost::beast::http::request<boost::beast::http::string_body> request);
  void shut_down() override;

 private:
  using Plain = boost::beast::websocket::stream<boost::beast::tcp_stream>;
  using Secure = boost::beast::websocket::stream<boost::beast::ssl_stream<boost::beast::tcp_stream>>;

  void on_accept(boost::beast::error_code ec);
  void on_resolved(boost::beast::error_code ec, boost::asio::ip::tcp::resolver::results_type results);
  void on_connected(boost::beast::error_code ec);
  void on_worker_open(boost::beast::error_code ec);
  void read_page();
  void read_worker();
  void fail(const std::string& why);
  void end(boost::beast::websocket::close_reason reason);
  template <typename F>
  void with_worker(F&& f);

  boost::beast::websocket::stream<Socket> page_;
  ServerContext& context_;
  ConnectionRegistry::Ticket ticket_;
  Origin origin_;
  SocketTarget target_;
  boost::asio::ssl::context tls_;
  boost::asio::ip::tcp::resolver resolver_;
  std::variant<std::monostate, std::unique_ptr<Plain>, std::unique_ptr<Secure>> worker_;
  boost::beast::flat_buffer up_;    // page to worker
  boost::beast::flat_buffer down_;  // worker to page
  bool ended_ = false;
};

}  // namespace nuvora
