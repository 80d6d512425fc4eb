#pragma once
// One socket of "/ws/camera": the studio's frames for the virtual camera. Text frames are JSON:
//   studio: {"type":"list"}                      -> {"type":"devices","devices":[{path,label,nuvora}],"setup":[…]}
//   studio: {"type":"open"[,"device":path]}      -> {"type":"open","device","label","width","height","fps"}
//   then binary frames (camera_frame.h), each written to the device as it comes.
//   server: {"type":"error","error":code,"message"[,"setup"]} with code "no-device", "unknown-device",
//           "busy", "format", "io" or "frame".
// "setup" holds the one-time commands that create a device, when there is none.
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "camera/camera_writer.h"
#include "connection_registry.h"
#include "net_types.h"

namespace nuvora {

struct ServerContext;
class CameraHub;

class CameraSession : public Closable, public std::enable_shared_from_this<CameraSession> {
 public:
  struct Origin {
    std::string client;
    std::chrono::steady_clock::time_point started;
    std::string protocol;
  };
  CameraSession(Socket&& socket, ServerContext& context, CameraHub& hub, ConnectionRegistry::Ticket ticket,
                Origin origin);
  ~CameraSession() override;

  void run(boost::beast::http::request<boost::beast::http::string_body> request);
  void shut_down() override;

 private:
  void on_accept(boost::beast::error_code ec);
  void read();
  void on_read(boost::beast::error_code ec);
  void take_text(const std::string& text);
  void take_frame(const std::uint8_t* data, std::size_t size);
  void list();
  void open(const std::string& device);
  void fail(const std::string& code, const std::string& message, bool with_setup = false);
  void send(const nlohmann::json& message);
  void write_next();
  void drop();

  boost::beast::websocket::stream<Socket> ws_;
  boost::beast::flat_buffer buffer_;
  ServerContext& context_;
  CameraHub& hub_;
  ConnectionRegistry::Ticket ticket_;
  Origin origin_;
  bool holds_camera_ = false;
  std::unique_ptr<CameraWriter> writer_;
  bool frame_error_sent_ = false;
  std::deque<std::string> out_;
  bool writing_ = false;
  bool closed_ = false;
};

}  // namespace nuvora
