#pragma once
// One member of the signalling service on "/ws". Reads text frames one at a time, answers joins,
// relays offer/answer/ice to the other member of its room, and writes through a bounded queue with
// one write in flight; a member that stops draining it is dropped.
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <memory>

#include "connection_registry.h"
#include "net_types.h"
#include "signalling/coalescing_stream.h"
#include "signalling/rooms.h"

namespace nuvora {

struct ServerContext;

class WsSession : public RoomMember, public Closable, public std::enable_shared_from_this<WsSession> {
 public:
  // Where the upgrade came from, for its log line.
  struct Origin {
    std::string client;
    std::chrono::steady_clock::time_point started;
  };

  WsSession(Socket&& socket, ServerContext& context, ConnectionRegistry::Ticket ticket,
            Origin origin);
  ~WsSession() override;

  void run(boost::beast::http::request<boost::beast::http::string_body> request);
  void deliver(std::shared_ptr<const std::string> text) override;
  void shut_down() override;

 private:
  void on_accept(boost::beast::error_code ec);
  void do_read();
  void on_read(boost::beast::error_code ec);
  void handle_text(std::string_view text);
  void relay(std::string_view type, std::string_view text, const std::optional<std::string>& room_code);
  void say(std::string text);
  void enqueue(std::shared_ptr<const std::string> text);
  void do_write();
  void on_write(boost::beast::error_code ec);
  void leave_room();
  void drop();

  boost::beast::websocket::stream<CoalescingStream> ws_;
  boost::beast::flat_buffer buffer_;
  ServerContext& context_;
  ConnectionRegistry::Ticket ticket_;
  Origin origin_;
  std::deque<std::shared_ptr<const std::string>> queue_;
  std::size_t queued_bytes_ = 0;
  std::shared_ptr<Room> room_;
  bool open_ = false;
  bool closing_ = false;
};

}  // namespace nuvora
