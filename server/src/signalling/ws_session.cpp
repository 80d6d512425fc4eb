#include "signalling/ws_session.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>

#include "server_context.h"
#include "signalling/signal_protocol.h"

namespace nuvora {

namespace beast = boost::beast;
namespace net = boost::asio;
namespace websocket = beast::websocket;

WsSession::WsSession(Socket&& socket, ServerContext& context, ConnectionRegistry::Ticket ticket,
                     Origin origin)
    : ws_(std::move(socket)), context_(context), ticket_(std::move(ticket)), origin_(std::move(origin)) {}

WsSession::~WsSession() { leave_room(); }

void WsSession::run(beast::http::request<beast::http::string_body> request) {
  ticket_.track(weak_from_this());
  websocket::stream_base::timeout timeout{};
  timeout.handshake_timeout = context_.limits.ws_handshake;
  timeout.idle_timeout = context_.limits.ws_idle;
  timeout.keep_alive_pings = true;  // a live browser answers pings, so only dead peers time out
  ws_.set_option(timeout);
  ws_.set_option(websocket::stream_base::decorator(
      [](websocket::response_type& response) { response.set(beast::http::field::server, "nuvora-server"); }));
  ws_.read_message_max(context_.limits.ws_message_bytes);
  ws_.text(true);
  ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) { self->on_accept(ec); });
}

void WsSession::on_accept(beast::error_code ec) {
  if (context_.log) {
    const auto took =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - origin_.started);
    context_.log(request_log_line(origin_.client, "GET", "/ws", ec ? 400 : 101, took));
  }
  if (ec) return;
  open_ = true;
  do_read();
}

void WsSession::do_read() {
  ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
}

void WsSession::on_read(beast::error_code ec) {
  // Closed, aborted, timed out or too big (Beast has already sent close code 1009): the member is gone.
  if (ec) return leave_room();
  if (ws_.got_binary()) {
    say(error_message("Binary frames are not supported; send JSON text messages"));
  } else {
    const auto data = buffer_.cdata();
    handle_text(std::string_view(static_cast<const char*>(data.data()), data.size()));
  }
  buffer_.consume(buffer_.size());
  // Reading goes on while closing: the peer's close frame completes the closing handshake.
  do_read();
}

void WsSession::handle_text(std::string_view text) {
  auto parsed = parse_signal(text);
  if (!parsed.message) return say(error_message(parsed.error));
  const auto& message = *parsed.message;
  switch (message.type) {
    case SignalType::join: {
      const std::string& code = *message.room_code;
      if (room_ && room_->code() != code) leave_room();
      auto outcome = context_.rooms.join(shared_from_this(), code);
      room_ = std::move(outcome.room);
      return;
    }
    case SignalType::offer:
      return relay("offer", text, message.room_code);
    case SignalType::answer:
      return relay("answer", text, message.room_code);
    case SignalType::ice:
      return relay("ice", text, message.room_code);
  }
}

void WsSession::relay(std::string_view type, std::string_view text, const std::optional<std::string>& room_code) {
  if (!room_) return say(error_message("Join a room before sending \"" + std::string(type) + "\""));
  if (room_code && *room_code != room_->code())
    return say(error_message("\"roomId\" does not match the room this socket joined"));
  // Alone in the room: nobody to tell; the peer's next join starts a fresh exchange.
  RoomRegistry::relay(*room_, this, std::make_shared<const std::string>(text));
}

void WsSession::say(std::string text) { enqueue(std::make_shared<const std::string>(std::move(text))); }

void WsSession::deliver(std::shared_ptr<const std::string> text) {
  // A member on this thread's context is written to at once; others are reached through their own
  // context, which is the only thread that touches them.
  if (ws_.get_executor().running_in_this_thread()) return enqueue(std::move(text));
  net::post(ws_.get_executor(),
            [self = shared_from_this(), text = std::move(text)]() mutable { self->enqueue(std::move(text)); });
}

void WsSession::enqueue(std::shared_ptr<const std::string> text) {
  if (closing_ || !open_) return;
  const auto& limits = context_.limits;
  if (queue_.size() >= limits.ws_queue_messages || queued_bytes_ + text->size() > limits.ws_queue_bytes) {
    return drop();
  }
  queued_bytes_ += text->size();
  queue_.push_back(std::move(text));
  if (queue_.size() == 1) do_write();
}

void WsSession::do_write() {
  ws_.async_write(net::buffer(*queue_.front()),
                  [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_write(ec); });
}

void WsSession::on_write(beast::error_code ec) {
  if (ec) {
    queue_.clear();
    queued_bytes_ = 0;
    return drop();
  }
  queued_bytes_ -= queue_.front()->size();
  queue_.pop_front();
  if (!queue_.empty()) do_write();
}

void WsSession::leave_room() {
  if (!room_) return;
  auto room = std::move(room_);
  context_.rooms.leave(room, this);
}

// A slow or broken peer: end the TCP connection; the pending read then fails and leaves the room.
void WsSession::drop() {
  closing_ = true;
  beast::error_code ignored;
  beast::get_lowest_layer(ws_).close(ignored);
}

void WsSession::shut_down() {
  net::post(ws_.get_executor(), [self = shared_from_this()] {
    if (!self->open_) return self->drop();
    if (std::exchange(self->closing_, true)) return;
    self->ws_.async_close(websocket::close_code::going_away, [self](beast::error_code) {});
  });
}

}  // namespace nuvora
