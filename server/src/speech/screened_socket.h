#pragma once
// The recognition socket's TCP stream with a FrameScreen on what it reads (see frame_screen.h);
// writes and teardown pass straight to the socket.
#include <boost/asio/buffer.hpp>
#include <boost/beast/websocket/teardown.hpp>
#include <utility>

#include "net_types.h"
#include "speech/frame_screen.h"

namespace nuvora {

class ScreenedSocket {
 public:
  using executor_type = Socket::executor_type;
  using next_layer_type = Socket;

  explicit ScreenedSocket(Socket&& socket) : socket_(std::move(socket)) {}

  executor_type get_executor() noexcept { return socket_.get_executor(); }
  Socket& next_layer() noexcept { return socket_; }

  template <class Buffers>
  std::size_t read_some(const Buffers& buffers, boost::system::error_code& ec) {
    const std::size_t n = socket_.read_some(buffers, ec);
    screen(buffers, n);
    return n;
  }
  template <class Buffers>
  std::size_t read_some(const Buffers& buffers) {
    const std::size_t n = socket_.read_some(buffers);
    screen(buffers, n);
    return n;
  }
  template <class Buffers, class Handler>
  auto async_read_some(const Buffers& buffers, Handler&& handler) {
    // Each connection lives on one single-threaded io_context, so the handler may run on the
    // socket's executor.
    return socket_.async_read_some(buffers, [this, buffers, handler = std::forward<Handler>(handler)](
                                                boost::system::error_code ec, std::size_t n) mutable {
      screen(buffers, n);
      std::move(handler)(ec, n);
    });
  }
  template <class Buffers>
  std::size_t write_some(const Buffers& buffers, boost::system::error_code& ec) {
    return socket_.write_some(buffers, ec);
  }
  template <class Buffers>
  std::size_t write_some(const Buffers& buffers) {
    return socket_.write_some(buffers);
  }
  template <class Buffers, class Handler>
  auto async_write_some(const Buffers& buffers, Handler&& handler) {
    return socket_.async_write_some(buffers, std::forward<Handler>(handler));
  }

 private:
  template <class Buffers>
  void screen(const Buffers& buffers, std::size_t n) {
    for (auto it = boost::asio::buffer_sequence_begin(buffers);
         n > 0 && it != boost::asio::buffer_sequence_end(buffers); ++it) {
      const boost::asio::mutable_buffer piece = *it;
      const std::size_t size = std::min(n, piece.size());
      screen_.scan(static_cast<char*>(piece.data()), size);
      n -= size;
    }
  }

  Socket socket_;
  FrameScreen screen_;
};

inline void teardown(boost::beast::role_type role, ScreenedSocket& stream, boost::system::error_code& ec) {
  boost::beast::websocket::teardown(role, stream.next_layer(), ec);
}

template <class Handler>
void async_teardown(boost::beast::role_type role, ScreenedSocket& stream, Handler&& handler) {
  boost::beast::websocket::async_teardown(role, stream.next_layer(), std::forward<Handler>(handler));
}

}  // namespace nuvora
