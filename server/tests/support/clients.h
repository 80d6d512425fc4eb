#pragma once
// Real HTTP and WebSocket clients over loopback for the server's tests. Every wait has a limit, so
// a server that stops answering fails a test instead of hanging it.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

namespace nuvora::test {

using namespace std::chrono_literals;

struct HttpCall {
  std::string method = "GET";
  std::string target = "/health";
  std::map<std::string, std::string> headers;  // Host defaults to 127.0.0.1:<port>
  std::string body;
};

struct HttpResult {
  unsigned status = 0;                         // 0: no reply (connection closed or timed out)
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  nlohmann::json json() const;
  std::string header(const std::string& name) const;
};

HttpResult http_call(std::uint16_t port, const HttpCall& call, std::chrono::milliseconds limit = 10s);
HttpResult post_json(std::uint16_t port, const std::string& target, const nlohmann::json& body,
                     const std::string& bearer, std::map<std::string, std::string> headers = {});

// Sends raw bytes on a fresh connection and returns everything received until the server closes
// or `limit` passes.
std::string raw_exchange(std::uint16_t port, const std::string& bytes, std::chrono::milliseconds limit = 3s);
// As raw_exchange, but sends `then` only once what came back holds `awaited` (a client that waits
// for the answer to its handshake).
std::string raw_exchange_in_turn(std::uint16_t port, const std::string& first, const std::string& awaited,
                                 const std::string& then, std::chrono::milliseconds limit = 3s);

// The HTTP status the server gives a WebSocket upgrade (101 when it accepts).
// The Sec-WebSocket-Protocol offer that carries a session token, as the studio sends it.
std::string token_protocols(const std::string& token);

// The HTTP status the server gives a WebSocket upgrade (101 when it accepts), and the subprotocol
// it answered with.
struct UpgradeResult {
  unsigned status = 0;
  std::string protocol;
};
UpgradeResult ws_upgrade(std::uint16_t port, const std::optional<std::string>& origin, const std::string& host = "",
                         const std::string& target = "/ws", const std::optional<std::string>& protocols = std::nullopt);

class WsClient {
 public:
  // Offers `token` as the studio does (no token: none offered, which the server refuses).
  WsClient(std::uint16_t port, const std::string& token,
           std::optional<std::string> origin = std::string("http://127.0.0.1:4173"), const std::string& target = "/ws",
           std::optional<std::string> protocols = std::nullopt);  // offered instead of the token's
  ~WsClient();
  WsClient(const WsClient&) = delete;
  WsClient& operator=(const WsClient&) = delete;

  void send_text(const std::string& text);
  void send_binary(const std::string& bytes);
  void send(const nlohmann::json& message) { send_text(message.dump()); }
  // Bytes straight onto the connection: frames a WebSocket library would not send.
  void send_raw(const std::string& bytes);
  // The payload of the next pong from the server, or nothing within the limit.
  std::optional<std::string> next_pong(std::chrono::milliseconds limit = 2s);
  // The next text frame, or nothing within the limit.
  std::optional<std::string> next(std::chrono::milliseconds limit = 2s);
  // The next frame as JSON; a missing frame fails the calling test and gives null.
  nlohmann::json next_json(std::chrono::milliseconds limit = 2s);
  // Waits until the server ends the connection; the close code it sent (0 when none), or nothing.
  std::optional<unsigned> wait_closed(std::chrono::milliseconds limit = 3s);
  // Sends join and returns the reply.
  nlohmann::json join(const std::string& room);

 private:
  void read_loop();
  void write(const std::string& bytes, bool binary);

  boost::asio::io_context ioc_;
  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
  boost::beast::flat_buffer buffer_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> inbox_;
  std::deque<std::string> pongs_;
  bool ended_ = false;
  unsigned close_code_ = 0;
};

}  // namespace nuvora::test
