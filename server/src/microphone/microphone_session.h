#pragma once
// One socket of "/ws/microphone": while it is open with the microphone on, the Nuvora Voice sink
// and the Nuvora Microphone source exist; closing it (or the studio ending) removes them.
//   studio: {"type":"on"}  -> {"type":"on","sink","sinkLabel","source","sourceLabel"}
//   studio: {"type":"off"} -> {"type":"off"}
//   studio: {"type":"mix","on":bool} -> {"type":"mix","on"}: the user's own microphone mixed in
//   server: {"type":"error","error":code,"message"}: "no-pactl", "no-server", "refused", "busy"
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "connection_registry.h"
#include "net_types.h"

namespace nuvora {

struct ServerContext;
class VirtualMicrophone;

class MicrophoneSession : public Closable, public std::enable_shared_from_this<MicrophoneSession> {
 public:
  struct Origin {
    std::string client;
    std::chrono::steady_clock::time_point started;
    std::string protocol;
  };
  MicrophoneSession(Socket&& socket, ServerContext& context, VirtualMicrophone& microphone,
                    ConnectionRegistry::Ticket ticket, Origin origin);
  ~MicrophoneSession() override;

  void run(boost::beast::http::request<boost::beast::http::string_body> request);
  void shut_down() override;

 private:
  void on_accept(boost::beast::error_code ec);
  void read();
  void on_read(boost::beast::error_code ec);
  void take(const std::string& text);
  void mix(bool on);
  void send(const nlohmann::json& message);
  void write_next();
  void drop();
  void release();

  boost::beast::websocket::stream<Socket> ws_;
  boost::beast::flat_buffer buffer_;
  ServerContext& context_;
  VirtualMicrophone& microphone_;
  ConnectionRegistry::Ticket ticket_;
  Origin origin_;
  bool holds_ = false;
  bool working_ = false;  // a pactl call is under way
  std::deque<std::string> out_;
  bool writing_ = false;
  bool closed_ = false;
};

}  // namespace nuvora
