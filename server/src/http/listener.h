#pragma once
// Accepts connections and deals them out over the I/O contexts of the pool, admitting each against
// the connection cap.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/error.hpp>
#include <memory>
#include <optional>
#include <vector>

#include "net_types.h"

namespace nuvora {

struct ServerContext;

class Listener : public std::enable_shared_from_this<Listener> {
 public:
  // Binds at once; throws boost::system::system_error when the address cannot be used.
  Listener(std::vector<boost::asio::io_context*> pool, const boost::asio::ip::tcp::endpoint& endpoint,
           ServerContext& context);
  std::uint16_t port() const { return port_; }
  void run();
  void stop();  // closes the acceptor (from any thread)

 private:
  void do_accept();
  void on_accept(boost::beast::error_code ec);

  std::vector<boost::asio::io_context*> pool_;
  std::size_t next_ = 0;
  boost::asio::basic_socket_acceptor<boost::asio::ip::tcp, Executor> acceptor_;
  boost::asio::basic_waitable_timer<std::chrono::steady_clock, boost::asio::wait_traits<std::chrono::steady_clock>,
                                    Executor>
      retry_;
  std::optional<Socket> socket_;  // the next connection, on the context it will live on
  ServerContext& context_;
  std::uint16_t port_ = 0;
};

}  // namespace nuvora
