#pragma once
// The signalling socket's transport: a TCP socket whose writes are gathered. A write goes out at
// once when none is on the wire; frames written while one is under way are appended and leave
// together in the next system call. Under load many small signalling frames then share one send,
// where each would otherwise pay the whole loopback path; an idle member sees no delay. Above a
// high-water mark a write completes only once the backlog has drained, so a peer that does not read
// still pushes back on its sender (and the session's own bounded queue then drops it).
#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/websocket/teardown.hpp>
#include <memory>
#include <string>

#include "net_types.h"

namespace nuvora {

// A move-only void(error_code) callback; calling it gives it up first, so it may be replaced from
// within itself.
class Callback {
 public:
  Callback() = default;
  template <typename F>
  Callback(F f) : impl_(std::make_unique<Impl<F>>(std::move(f))) {}  // NOLINT: converts like std::function
  explicit operator bool() const { return impl_ != nullptr; }
  void operator()(boost::system::error_code ec) {
    auto impl = std::move(impl_);
    impl->call(ec);
  }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual void call(boost::system::error_code ec) = 0;
  };
  template <typename F>
  struct Impl final : Base {
    explicit Impl(F&& fn) : f(std::move(fn)) {}
    void call(boost::system::error_code ec) override { std::move(f)(ec); }
    F f;
  };
  std::unique_ptr<Base> impl_;
};

class CoalescingStream {
 public:
  using executor_type = Executor;
  using next_layer_type = Socket;
  using Done = Callback;
  static constexpr std::size_t kHighWater = 256 * 1024;

  explicit CoalescingStream(Socket&& socket) : socket_(std::move(socket)), state_(std::make_shared<State>()) {}
  CoalescingStream(CoalescingStream&&) = delete;
  // A send still under way must not reach this object any more (its socket is closed with it).
  ~CoalescingStream() { state_->gone = true; }

  executor_type get_executor() noexcept { return socket_.get_executor(); }
  Socket& next_layer() noexcept { return socket_; }
  const Socket& next_layer() const noexcept { return socket_; }

  template <typename Buffers, typename Handler>
  auto async_read_some(const Buffers& buffers, Handler&& handler) {
    return socket_.async_read_some(buffers, std::forward<Handler>(handler));
  }

  template <typename Buffers, typename Handler>
  auto async_write_some(const Buffers& buffers, Handler&& handler) {
    return boost::asio::async_initiate<Handler, void(boost::system::error_code, std::size_t)>(
        [this](auto done, const Buffers& data) { start_write(data, std::move(done)); }, handler, buffers);
  }

  // Calls `done` once everything written so far has left (or failed).
  void async_drain(Done done) {
    if (!state_->sending) {
      boost::asio::post(get_executor(), [done = std::move(done), ec = state_->failure]() mutable { done(ec); });
    } else {
      state_->drained = std::move(done);
    }
  }

 private:
  struct State {
    std::string pending;  // written by the session, not yet handed to the socket
    std::string wire;     // on the wire
    bool sending = false;
    bool gone = false;
    boost::system::error_code failure;
    Done held;     // a write held back above the high-water mark
    Done drained;  // teardown waiting for the last bytes (the close frame) to leave
  };

  template <typename Buffers, typename Handler>
  void start_write(const Buffers& data, Handler done) {
    State& st = *state_;
    const std::size_t size = boost::asio::buffer_size(data);
    if (st.failure) {
      return boost::asio::post(get_executor(), boost::beast::bind_front_handler(std::move(done), st.failure, 0));
    }
    for (auto it = boost::asio::buffer_sequence_begin(data); it != boost::asio::buffer_sequence_end(data); ++it) {
      const boost::asio::const_buffer piece(*it);
      st.pending.append(static_cast<const char*>(piece.data()), piece.size());
    }
    if (!st.sending) send();
    if (st.pending.size() <= kHighWater) {
      boost::asio::post(get_executor(),
                        boost::beast::bind_front_handler(std::move(done), boost::system::error_code{}, size));
    } else {
      st.held = [done = std::move(done), size](boost::system::error_code ec) mutable {
        std::move(done)(ec, ec ? 0 : size);
      };
    }
  }

  void send() {
    State& st = *state_;
    st.sending = true;
    st.wire.swap(st.pending);
    st.pending.clear();
    boost::asio::async_write(socket_, boost::asio::buffer(st.wire),
                             [this, state = state_](boost::system::error_code ec, std::size_t) {
                               if (!state->gone) on_sent(ec);
                             });
  }

  void on_sent(boost::system::error_code ec) {
    State& st = *state_;
    st.sending = false;
    st.wire.clear();
    if (st.wire.capacity() > kHighWater) std::string().swap(st.wire);  // a burst's buffer is not kept
    if (ec) st.failure = ec;
    if (!st.failure && !st.pending.empty()) send();
    if (st.held && (st.failure || st.pending.size() <= kHighWater)) st.held(st.failure);
    if (st.drained && !st.sending) st.drained(st.failure);
  }

  Socket socket_;
  std::shared_ptr<State> state_;  // shared with the send under way, which outlives a closed stream
};

// The WebSocket close handshake ends with a teardown; the close frame must have left first.
template <typename Handler>
void async_teardown(boost::beast::role_type role, CoalescingStream& stream, Handler&& handler) {
  stream.async_drain([&stream, role, handler = std::forward<Handler>(handler)](boost::system::error_code) mutable {
    boost::beast::websocket::async_teardown(role, stream.next_layer(), std::move(handler));
  });
}

inline void teardown(boost::beast::role_type role, CoalescingStream& stream, boost::system::error_code& ec) {
  boost::beast::websocket::teardown(role, stream.next_layer(), ec);
}

}  // namespace nuvora
