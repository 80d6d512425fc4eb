#include "signalling/ws_session.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/websocket.hpp>

#include "server_context.h"
#include "signalling/shared_rooms/shared_rooms.h"
#include "signalling/signal_protocol.h"

namespace nuvora {

namespace beast = boost::beast;
namespace net = boost::asio;
namespace websocket = beast::websocket;
using Clock = std::chrono::steady_clock;

namespace {

// Reads of one socket in one turn of the loop before the other sockets of the thread get theirs.
constexpr int kReadsPerTurn = 4;
// A buffer grown past this by a burst is given back once it is empty again.
constexpr std::size_t kKeptBufferBytes = 64 * 1024;

void trim(std::string& buffer) {
  if (buffer.capacity() > kKeptBufferBytes) std::string().swap(buffer);
}

bool would_block(const beast::error_code& ec) { return ec == net::error::would_block || ec == net::error::try_again; }

}  // namespace

WsSession::WsSession(Socket&& socket, ServerContext& context, ConnectionRegistry::Ticket ticket, Origin origin)
    : socket_(std::move(socket)),
      timer_(socket_.get_executor()),
      context_(context),
      loop_(net::use_service<SignalLoop>(socket_.get_executor().context())),
      ticket_(std::move(ticket)),
      origin_(std::move(origin)),
      joins_({context.limits.joins.connection_burst, context.limits.joins.connection_per_second}),
      reader_(context.limits.ws_message_bytes) {}

WsSession::~WsSession() { leave_room(); }

void WsSession::run(beast::http::request<beast::http::string_body> request) {
  ticket_.track(weak_from_this());
  handshake_ = std::make_unique<websocket::stream<Socket&>>(socket_);
  websocket::stream_base::timeout timeout{};
  timeout.handshake_timeout = context_.limits.ws_handshake;
  timeout.idle_timeout = websocket::stream_base::none();
  timeout.keep_alive_pings = false;
  handshake_->set_option(timeout);
  handshake_->set_option(
      websocket::stream_base::decorator([protocol = origin_.protocol](websocket::response_type& response) {
        response.set(beast::http::field::server, "nuvora-server");
        if (!protocol.empty()) response.set(beast::http::field::sec_websocket_protocol, protocol);
      }));
  handshake_->async_accept(request, [self = shared_from_this()](beast::error_code ec) { self->on_accept(ec); });
}

void WsSession::on_accept(beast::error_code ec) {
  if (context_.log) {
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - origin_.started);
    context_.log(request_log_line(origin_.client, "GET", "/ws", ec ? 400 : 101, took));
  }
  // The upgrade's stream is still running this handler; it goes right after.
  net::post(socket_.get_executor(), [self = shared_from_this()] { self->handshake_.reset(); });
  if (ec || state_ != State::handshake) return drop();
  state_ = State::open;
  beast::error_code ignored;
  socket_.non_blocking(true, ignored);
  heard_ = Clock::now();
  arm_timer(heard_ + context_.limits.ws_idle / 2);
  wait_readable();
}

void WsSession::wait_readable() {
  socket_.async_wait(Socket::wait_read, [self = shared_from_this()](beast::error_code ec) { self->on_readable(ec); });
}

// The socket is read until it is empty (the reactor reports only new data), a few reads at a time.
void WsSession::on_readable(beast::error_code ec) {
  if (ec) return drop();
  for (int i = 0; i < kReadsPerTurn; ++i) {
    const Read read = read_once();
    if (state_ == State::closed) return;
    if (read == Read::ended) return drop();
    if (read == Read::drained) return wait_readable();
  }
  net::post(socket_.get_executor(), [self = shared_from_this()] { self->on_readable({}); });
}

WsSession::Read WsSession::read_once() {
  char* into = loop_.read_buffer();
  const std::size_t space = SignalLoop::kReadBufferBytes;
  beast::error_code ec;
  const std::size_t got = socket_.receive(net::buffer(into, space), 0, ec);
  if (ec) return would_block(ec) ? Read::drained : Read::ended;
  heard_ = Clock::now();
  pinged_ = false;
  if (partial_.empty()) {
    const std::size_t used = handle_bytes(into, got);
    partial_.assign(into + used, got - used);
  } else {
    // The rest of a frame an earlier read began: the frame is read from one piece of memory.
    partial_.append(into, got);
    partial_.erase(0, handle_bytes(partial_.data(), partial_.size()));
    if (partial_.empty()) trim(partial_);
  }
  return got == space ? Read::again : Read::drained;
}

// Handles every whole frame in the bytes; returns how many it took.
std::size_t WsSession::handle_bytes(char* data, std::size_t size) {
  std::size_t at = 0;
  while (state_ == State::open || state_ == State::closing) {
    std::size_t used = 0;
    const auto event = reader_.next(data + at, size - at, used);
    at += used;
    if (event.kind == ws::ReadEvent::need_more) return at;
    handle_event(event);
  }
  return size;  // past the close, the rest is read only to reach the end
}

void WsSession::handle_event(const ws::ReadEvent& event) {
  switch (event.kind) {
    case ws::ReadEvent::text:
      if (state_ == State::open) handle_text(event.payload);
      return;
    case ws::ReadEvent::binary:
      if (state_ == State::open) say(error_message("Binary frames are not supported; send JSON text messages"));
      return;
    case ws::ReadEvent::ping:
      send_frame(ws::Opcode::pong, event.payload);
      return;
    case ws::ReadEvent::pong:
    case ws::ReadEvent::need_more:
      return;
    case ws::ReadEvent::close:
      // The answer to our own close (the server is stopping) completes the handshake.
      if (state_ == State::closing) return end();
      return close_with(event.code != 0 ? event.code : ws::close_code::normal);
    case ws::ReadEvent::failed:
      return close_with(event.code);
  }
}

void WsSession::handle_text(std::string_view text) {
  if (handle_output(text)) return;
  auto parsed = parse_signal(text);
  if (!parsed.message) return say(error_message(parsed.error));
  const auto& message = *parsed.message;
  switch (message.type) {
    case SignalType::join: {
      const std::string& code = *message.room_code;
      // The connection's bucket stops one socket's flood, the address's a client spreading its tries
      // over many sockets.
      const auto now = Clock::now();
      const bool connection_ok = joins_.take(now);
      if (!connection_ok || !context_.joins.allow(origin_.client, now))
        return say(error_message("Too many joins; wait a moment before joining a room again"));
      // A sweep of room codes finds nobody at almost every try; once an address (or everybody
      // together) has missed too often, joins wait for the buckets to refill.
      if (!context_.missed_joins.has(origin_.client, now) || !context_.missed_joins_total.has("", now))
        return say(error_message("Too many joins found no room waiting; wait a while before trying other codes"));
      if (room_ && room_->code() != code) leave_room();
      if (context_.shared_rooms != nullptr) {
        shared_member_ = true;
        return context_.shared_rooms->join(shared_from_this(), code, ++join_serial_);
      }
      auto outcome = context_.rooms.join(shared_from_this(), code);
      if (outcome.peer_count < RoomRegistry::kRoomSize) {
        context_.missed_joins.allow(origin_.client, now);
        context_.missed_joins_total.allow("", now);
      }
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
  RoomRegistry::relay(*room_, this, text);
}

void WsSession::deliver(std::string_view text) {
  // Only the session's own thread touches it; other threads send by that thread's mail.
  if (loop_.running_here()) return send_frame(ws::Opcode::text, text);
  loop_.mail(shared_from_this(), text);
}

void WsSession::entered(std::shared_ptr<Room> room, unsigned serial) {
  net::post(socket_.get_executor(), [self = shared_from_this(), room = std::move(room), serial]() mutable {
    if (self->state_ == State::open && serial == self->join_serial_) self->room_ = std::move(room);
  });
}

void WsSession::send_frame(ws::Opcode op, std::string_view payload) {
  if (state_ != State::open) return;
  // Behind a send the socket has not taken, the queue is bounded: a member that does not read is
  // dropped rather than buffered without end.
  const auto& limits = context_.limits;
  if (sending_ && (out_frames_ >= limits.ws_queue_messages || out_.size() + payload.size() > limits.ws_queue_bytes))
    return drop();
  ws::append_frame(out_, op, payload);
  ++out_frames_;
  want_flush();
}

void WsSession::want_flush() {
  if (sending_ || std::exchange(flush_queued_, true)) return;
  loop_.flush_soon(shared_from_this());
}

void WsSession::flush() {
  flush_queued_ = false;
  if (sending_ || state_ == State::closed || state_ == State::handshake) return;
  if (!out_.empty()) {
    beast::error_code ec;
    const std::size_t sent = socket_.send(net::buffer(out_), 0, ec);
    if (ec && !would_block(ec)) return drop();
    out_frames_ = 0;
    if (sent < out_.size()) {
      // The socket is full: the rest leaves as it drains, and what comes meanwhile waits in out_.
      out_.erase(0, sent);
      wire_.swap(out_);
      sending_ = true;
      net::async_write(socket_, net::buffer(wire_),
                       [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_sent(ec); });
      return;
    }
    out_.clear();
    trim(out_);
  }
  if (state_ == State::ending && !std::exchange(send_shut_, true)) {
    beast::error_code ignored;
    socket_.shutdown(Socket::shutdown_send, ignored);
  }
}

void WsSession::on_sent(beast::error_code ec) {
  sending_ = false;
  wire_.clear();
  trim(wire_);
  if (ec) return drop();
  flush();
}

void WsSession::arm_timer(Clock::time_point at) {
  timer_.expires_at(at);
  timer_.async_wait([self = shared_from_this()](beast::error_code ec) { self->on_timer(ec); });
}

// Open: pings a member silent for half the idle time and drops it when the ping brings nothing.
// Closing or ending: the handshake took too long.
void WsSession::on_timer(beast::error_code ec) {
  if (ec || state_ == State::closed) return;
  const auto now = Clock::now();
  if (now < timer_.expiry()) return;  // a wait that a later one replaced
  if (state_ != State::open) return drop();
  const auto half = context_.limits.ws_idle / 2;
  if (now - heard_ < half) return arm_timer(heard_ + half);
  if (pinged_) return drop();
  pinged_ = true;
  send_frame(ws::Opcode::ping, {});
  arm_timer(now + half);
}

// Answers the peer's close, or fails the connection with `code`.
void WsSession::close_with(std::uint16_t code) {
  if (state_ == State::open) ws::append_close(out_, code);
  end();
}

// Both sides are done: the last frames leave, then the socket is shut for sending and read to its end.
void WsSession::end() {
  leave_room();
  state_ = State::ending;
  arm_timer(Clock::now() + context_.limits.ws_handshake);
  want_flush();
}

void WsSession::drop() {
  if (state_ == State::closed) return;
  state_ = State::closed;
  leave_room();
  beast::error_code ignored;
  timer_.cancel();
  socket_.close(ignored);
}

void WsSession::leave_room() {
  context_.router.output().channel.leave(this);
  if (std::exchange(shared_member_, false)) {
    ++join_serial_;
    room_.reset();
    context_.shared_rooms->leave(this);
    return;
  }
  if (!room_) return;
  auto room = std::move(room_);
  context_.rooms.leave(room, this);
}

void WsSession::shut_down() {
  net::post(socket_.get_executor(), [self = shared_from_this()] {
    if (self->state_ == State::handshake) return self->drop();
    if (self->state_ != State::open) return;
    ws::append_close(self->out_, ws::close_code::going_away);
    self->state_ = State::closing;
    self->arm_timer(Clock::now() + self->context_.limits.ws_handshake);
    self->want_flush();
  });
}

}  // namespace nuvora
