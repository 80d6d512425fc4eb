#pragma once
// One hiredis asynchronous connection driven by an Asio io_context: hiredis asks for its socket to
// be watched for reading and writing, and the watches call it back on the io_context's thread.
// Commands given in one handler leave in one write. Used only from that thread.
#include <hiredis/async.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "signalling/shared_rooms/redis_url.h"

namespace nuvora::shared {

class RedisConnection : public std::enable_shared_from_this<RedisConnection> {
 public:
  // Null when the connection went away before the reply came.
  using ReplyHandler = std::function<void(redisReply* reply)>;
  struct Events {
    std::function<void()> ready;                   // connected (and authenticated, database chosen)
    std::function<void(const std::string&)> lost;  // failed or closed; called once, never after close()
  };

  // Starts connecting; returns null (and says why) when hiredis cannot even begin.
  static std::shared_ptr<RedisConnection> open(boost::asio::io_context& ioc, const RedisAddress& address, Events events,
                                               std::string& why);
  ~RedisConnection();

  void command(const std::vector<std::string_view>& args, ReplyHandler on_reply = {});
  // SUBSCRIBE on this connection; `on_message` gets each message's payload, `on_subscribed` the
  // confirmation.
  void subscribe(const std::string& channel, std::function<void(std::string_view)> on_message,
                 std::function<void()> on_subscribed);
  // Ends the connection now; pending replies get null, and `lost` is not called. `discard` resets
  // it, throwing away what it has not sent yet.
  void close(bool discard = false);
  // Replies still awaited.
  std::size_t pending() const { return pending_; }

 private:
  explicit RedisConnection(boost::asio::io_context& ioc) : socket_(ioc) {}
  static void on_connect(const redisAsyncContext* ac, int status);
  static void on_disconnect(const redisAsyncContext* ac, int status);
  static void on_reply(redisAsyncContext* ac, void* reply, void* data);
  static void on_subscription(redisAsyncContext* ac, void* reply, void* data);
  static void add_read(void* self);
  static void del_read(void* self);
  static void add_write(void* self);
  static void del_write(void* self);
  static void cleanup(void* self);
  void watch_read();
  void watch_write();
  void fail(const std::string& why);

  redisAsyncContext* ac_ = nullptr;
  boost::asio::posix::stream_descriptor socket_;
  bool reading_ = false, writing_ = false, read_armed_ = false, write_armed_ = false;
  bool closed_ = false;
  std::size_t pending_ = 0;
  Events events_;
  // Alive while hiredis holds the context; let go in cleanup.
  std::shared_ptr<RedisConnection> self_;
  std::function<void(std::string_view)> on_message_;
  std::function<void()> on_subscribed_;
};

}  // namespace nuvora::shared
