#pragma once
// One member of the signalling service on "/ws". Beast answers the upgrade; from then on the
// session reads and writes frames itself, since a relay spends most of its time per message in the
// machinery around it: every frame that one read brings is handled in that read, and what a turn
// of the loop queues for a member leaves in one send. Joins are answered, offer/answer/ice go to the
// other member of the room, and a member that stops draining its bounded queue is dropped.
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "connection_registry.h"
#include "net_types.h"
#include "signalling/join_limiter.h"
#include "signalling/rooms.h"
#include "signalling/signal_loop.h"
#include "signalling/ws_frames.h"

namespace nuvora {

struct ServerContext;

class WsSession : public RoomMember,
                  public Closable,
                  public SignalLoop::Client,
                  public std::enable_shared_from_this<WsSession> {
 public:
  // Where the upgrade came from, for its log line.
  struct Origin {
    std::string client;
    std::chrono::steady_clock::time_point started;
    std::string protocol;   // the subprotocol to answer the upgrade with, if any
    std::string watch_key;  // set: an output page's socket, which may only watch
  };

  WsSession(Socket&& socket, ServerContext& context, ConnectionRegistry::Ticket ticket, Origin origin);
  ~WsSession() override;

  void run(boost::beast::http::request<boost::beast::http::string_body> request);
  void deliver(std::string_view text) override;
  void entered(std::shared_ptr<Room> room, unsigned serial) override;
  void shut_down() override;
  void flush() override;
  void take(std::string_view text) override { send_frame(ws::Opcode::text, text); }

 private:
  // open: messages flow. closing: our close frame is out, the peer's is awaited. ending: both are
  // settled; once the last bytes have left, the sending side is shut and the socket is read to its
  // end. closed: the socket is closed.
  enum class State { handshake, open, closing, ending, closed };
  enum class Read { again, drained, ended };

  void on_accept(boost::beast::error_code ec);
  void wait_readable();
  void on_readable(boost::beast::error_code ec);
  Read read_once();
  std::size_t handle_bytes(char* data, std::size_t size);
  void handle_event(const ws::ReadEvent& event);
  void handle_text(std::string_view text);
  // The output page's messages (ws_output.cpp); false for the rooms' own.
  bool handle_output(std::string_view text);
  void relay(std::string_view type, std::string_view text, const std::optional<std::string>& room_code);
  void say(const std::string& text) { send_frame(ws::Opcode::text, text); }

  void send_frame(ws::Opcode op, std::string_view payload);
  void want_flush();
  void on_sent(boost::beast::error_code ec);

  void arm_timer(std::chrono::steady_clock::time_point at);
  void on_timer(boost::beast::error_code ec);
  void close_with(std::uint16_t code);
  void end();
  void drop();
  void leave_room();

  Socket socket_;
  // Only while the upgrade is answered.
  std::unique_ptr<boost::beast::websocket::stream<Socket&>> handshake_;
  boost::asio::steady_timer timer_;
  ServerContext& context_;
  SignalLoop& loop_;
  ConnectionRegistry::Ticket ticket_;
  Origin origin_;
  std::shared_ptr<Room> room_;
  State state_ = State::handshake;
  // Rooms shared through Redis: a join is answered later; only the answer to the latest one counts.
  bool shared_member_ = false;
  unsigned join_serial_ = 0;

  JoinBucket joins_;
  ws::FrameReader reader_;
  std::string partial_;                          // the start of a frame that the next read completes
  std::chrono::steady_clock::time_point heard_;  // when the peer last sent anything
  bool pinged_ = false;

  std::string out_;   // frames waiting to be sent
  std::string wire_;  // frames the socket has not taken yet (a send is under way)
  std::size_t out_frames_ = 0;
  bool sending_ = false;
  bool flush_queued_ = false;
  bool send_shut_ = false;
};

}  // namespace nuvora
