/*
 * Drives a hiredis asynchronous context from an Asio io_context. open starts the connect, installs
 * the event hooks and queues the login commands; hiredis then turns reading and writing on and off
 * through the hooks, and one-shot waits on the socket call it back. close and fail set closed_
 * before freeing the context, so callbacks that run because of the free do not report a loss.
 * cleanup ends the life cycle: it clears ac_ and gives up the reference the object holds to
 * itself.
 */
#include "signalling/shared_rooms/redis_connection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <boost/asio/post.hpp>
#include <vector>

namespace nuvora::shared {

namespace net = boost::asio;

namespace {

RedisConnection* owner(const redisAsyncContext* ac) { return static_cast<RedisConnection*>(ac->ev.data); }

// A connection whose peer vanished without a reset (a cut network, a host gone) is found out by the
// kernel: probes after a second of silence, and data unacknowledged for a few seconds ends it.
void limit_silence(int fd) {
  // One idle second and three unanswered probes a second apart end a silent link after about four
  // seconds, which matches the 4000 ms allowed for unacknowledged data.
  const int on = 1, idle = 1, interval = 1, probes = 3;
  const unsigned user_timeout_ms = 4000;
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
  setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &user_timeout_ms, sizeof user_timeout_ms);
}

std::string reply_error(const redisReply* reply) {
  if (reply == nullptr) return "connection closed";
  if (reply->type == REDIS_REPLY_ERROR) return std::string(reply->str, reply->len);
  return {};
}

}  // namespace

std::shared_ptr<RedisConnection> RedisConnection::open(net::io_context& ioc, const RedisAddress& address, Events events,
                                                       std::string& why) {
  redisAsyncContext* ac = redisAsyncConnect(address.host.c_str(), address.port);
  if (ac == nullptr) {
    why = "out of memory";
    return nullptr;
  }
  if (ac->err != 0) {
    why = ac->errstr;
    // hiredis can return a context that already carries an error. Its text lives in the context,
    // so it is copied out before the free.
    redisAsyncFree(ac);
    return nullptr;
  }
  std::shared_ptr<RedisConnection> connection(new RedisConnection(ioc));
  connection->ac_ = ac;
  connection->self_ = connection;
  connection->events_ = std::move(events);
  ac->ev.data = connection.get();
  ac->ev.addRead = add_read;
  ac->ev.delRead = del_read;
  ac->ev.addWrite = add_write;
  ac->ev.delWrite = del_write;
  ac->ev.cleanup = cleanup;
  limit_silence(ac->c.fd);
  boost::system::error_code ec;
  connection->socket_.assign(ac->c.fd, ec);
  // hiredis asks for a write watch as soon as the connect callback is set, so the hooks, ev.data
  // and the socket must be in place by now.
  redisAsyncSetConnectCallback(ac, on_connect);
  redisAsyncSetDisconnectCallback(ac, on_disconnect);
  // AUTH and SELECT go first; the connection is ready once the PING behind them is answered.
  std::weak_ptr<RedisConnection> weak = connection;
  // Handlers hold the connection weakly, so a command in flight does not prolong its life. A null
  // reply is passed over because the loss itself is reported elsewhere.
  auto checked = [weak](const char* what) {
    return [weak, what](redisReply* reply) {
      auto self = weak.lock();
      if (!self || self->closed_ || reply == nullptr) return;
      if (auto error = reply_error(reply); !error.empty()) self->fail(std::string(what) + " refused: " + error);
    };
  };
  if (!address.password.empty()) {
    if (address.user.empty()) {
      connection->command({"AUTH", address.password}, checked("AUTH"));
    } else {
      connection->command({"AUTH", address.user, address.password}, checked("AUTH"));
    }
  }
  const std::string db = std::to_string(address.db);
  connection->command({"SELECT", db}, checked("SELECT"));
  connection->command({"PING"}, [weak](redisReply* reply) {
    auto self = weak.lock();
    if (!self || self->closed_ || reply == nullptr || reply->type == REDIS_REPLY_ERROR) return;
    if (self->events_.ready) self->events_.ready();
  });
  return connection;
}

RedisConnection::~RedisConnection() {
  // hiredis owns the descriptor and closes it.
  if (socket_.is_open()) socket_.release();
}

// `on_reply` runs once for each command, with null if it could not be sent, and that can happen
// before this call returns. The arguments need to live only until then, because hiredis copies
// them into its output buffer.
void RedisConnection::command(const std::vector<std::string_view>& args, ReplyHandler on_reply) {
  if (ac_ == nullptr || closed_) {
    if (on_reply) on_reply(nullptr);
    return;
  }
  std::vector<const char*> argv;
  std::vector<std::size_t> lengths;
  argv.reserve(args.size());
  lengths.reserve(args.size());
  for (auto arg : args) {
    argv.push_back(arg.data());
    lengths.push_back(arg.size());
  }
  // On the heap because hiredis carries it as a plain pointer. on_reply deletes it, or the failure
  // branch below does when hiredis did not take the command.
  auto* handler = new ReplyHandler(std::move(on_reply));
  ++pending_;
  if (redisAsyncCommandArgv(ac_, &RedisConnection::on_reply, handler, static_cast<int>(argv.size()), argv.data(),
                            lengths.data()) != REDIS_OK) {
    --pending_;
    if (*handler) (*handler)(nullptr);
    delete handler;
  }
}

void RedisConnection::subscribe(const std::string& channel, std::function<void(std::string_view)> on_message,
                                std::function<void()> on_subscribed) {
  // On a closed connection neither callback is ever called.
  if (ac_ == nullptr || closed_) return;
  on_message_ = std::move(on_message);
  on_subscribed_ = std::move(on_subscribed);
  redisAsyncCommand(ac_, &RedisConnection::on_subscription, this, "SUBSCRIBE %b", channel.data(), channel.size());
}

void RedisConnection::close(bool discard) {
  if (closed_) return;
  closed_ = true;
  if (ac_ == nullptr) return;
  if (discard) {
    // A reset instead of an orderly end: what is still unsent is thrown away, not delivered late.
    const linger now{1, 0};
    setsockopt(ac_->c.fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
  }
  // Outside a hiredis callback this answers pending commands with null and runs cleanup before
  // returning. Inside one, hiredis puts the free off until the callback ends, and closed_ turns
  // new commands away meanwhile.
  redisAsyncFree(ac_);
}

void RedisConnection::fail(const std::string& why) {
  if (closed_) return;
  closed_ = true;
  // Moved out first so that the call below does not depend on events_ after the free.
  auto lost = std::move(events_.lost);
  if (ac_ != nullptr) redisAsyncFree(ac_);
  if (lost) lost(why);
}

void RedisConnection::on_connect(const redisAsyncContext* ac, int status) {
  if (status == REDIS_OK) return;
  auto* self = owner(ac);
  // hiredis frees the context itself after a failed connect.
  if (self->closed_) return;
  self->closed_ = true;
  if (self->events_.lost) self->events_.lost(ac->errstr);
}

void RedisConnection::on_disconnect(const redisAsyncContext* ac, int status) {
  auto* self = owner(ac);
  if (self->closed_) return;
  self->closed_ = true;
  if (self->events_.lost) self->events_.lost(status == REDIS_OK ? "closed by the server" : ac->errstr);
}

void RedisConnection::on_reply(redisAsyncContext* ac, void* reply, void* data) {
  auto* handler = static_cast<ReplyHandler*>(data);
  // Counted down before the handler runs, so a handler that looks at pending() no longer sees its
  // own command. hiredis frees the reply afterwards; handlers must copy what they keep.
  if (auto* self = owner(ac)) --self->pending_;
  if (*handler) (*handler)(static_cast<redisReply*>(reply));
  delete handler;
}

void RedisConnection::on_subscription(redisAsyncContext*, void* reply, void* data) {
  auto* self = static_cast<RedisConnection*>(data);
  const auto* r = static_cast<redisReply*>(reply);
  // hiredis calls this for the confirmation and again for each message. Both are arrays of three:
  // {"subscribe", channel, count} or {"message", channel, payload}.
  if (r == nullptr || self->closed_ || r->type != REDIS_REPLY_ARRAY || r->elements < 3) return;
  const std::string_view kind(r->element[0]->str, r->element[0]->len);
  if (kind == "message" && r->element[2]->type == REDIS_REPLY_STRING) {
    if (self->on_message_) self->on_message_(std::string_view(r->element[2]->str, r->element[2]->len));
  } else if (kind == "subscribe") {
    if (self->on_subscribed_) self->on_subscribed_();
  }
}

void RedisConnection::add_read(void* data) {
  auto* self = static_cast<RedisConnection*>(data);
  self->reading_ = true;
  self->watch_read();
}

void RedisConnection::del_read(void* data) { static_cast<RedisConnection*>(data)->reading_ = false; }

void RedisConnection::add_write(void* data) {
  auto* self = static_cast<RedisConnection*>(data);
  self->writing_ = true;
  self->watch_write();
}

void RedisConnection::del_write(void* data) { static_cast<RedisConnection*>(data)->writing_ = false; }

void RedisConnection::cleanup(void* data) {
  auto* self = static_cast<RedisConnection*>(data);
  self->ac_ = nullptr;
  self->reading_ = self->writing_ = false;
  if (self->socket_.is_open()) self->socket_.release();  // cancels the watches
  // hiredis is still on the stack: the last reference goes once it has returned.
  net::post(self->socket_.get_executor(), [keep = std::move(self->self_)] {});
}

void RedisConnection::watch_read() {
  // At most one wait is outstanding. Each wait fires once, so the handler arms the next, after
  // checking again that hiredis still wants to read and that the context was not freed during the
  // wait or the read.
  if (!reading_ || read_armed_ || ac_ == nullptr) return;
  read_armed_ = true;
  socket_.async_wait(net::posix::stream_descriptor::wait_read,
                     [self = shared_from_this()](boost::system::error_code ec) {
                       self->read_armed_ = false;
                       if (ec || self->ac_ == nullptr || !self->reading_) return;
                       redisAsyncHandleRead(self->ac_);
                       self->watch_read();
                     });
}

void RedisConnection::watch_write() {
  // hiredis withdraws its write request once its buffer is empty, which ends the chain; a writable
  // socket would otherwise wake the loop continually.
  if (!writing_ || write_armed_ || ac_ == nullptr) return;
  write_armed_ = true;
  socket_.async_wait(net::posix::stream_descriptor::wait_write,
                     [self = shared_from_this()](boost::system::error_code ec) {
                       self->write_armed_ = false;
                       if (ec || self->ac_ == nullptr || !self->writing_) return;
                       redisAsyncHandleWrite(self->ac_);
                       self->watch_write();
                     });
}

}  // namespace nuvora::shared
