#pragma once
// One HTTP connection: reads a request (header first, so limits and refusals come before the
// body), answers it, and either keeps the connection, closes it, or hands it to the signalling
// socket on an upgrade to "/ws".
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "connection_registry.h"
#include "http/body_budget.h"
#include "http/body_pace.h"
#include "http/http_reply.h"
#include "net_types.h"

namespace nuvora {

struct ServerContext;
struct Route;
struct ApiReply;

class HttpSession : public Closable, public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(Socket&& socket, ServerContext& context, ConnectionRegistry::Ticket ticket);
  void run();
  void shut_down() override;

 private:
  using Parser = http::request_parser<http::string_body>;
  void do_read();
  void on_header(boost::beast::error_code ec);
  // The refusal for a request that must not reach its route, if any.
  std::optional<StringResponse> screen(const Parser::value_type& request);
  void take_forwarded_client(const Parser::value_type& request);
  // The refusal for a request whose framing or target is unsound; sets origin_target_.
  std::optional<StringResponse> frame(const Parser::value_type& request);
  std::optional<StringResponse> screen_worker(const Parser::value_type& request);
  std::optional<StringResponse> screen_watch(const Parser::value_type& request, std::string_view path,
                                             std::optional<std::string_view> origin);
  void upgrade();
  void read_body();
  void on_body(boost::beast::error_code ec);
  // Hands the body to its route, on a parser thread when it is large.
  void dispatch_body(std::string body, std::string content_type);
  // Posts a route's reply back to this session's strand.
  std::function<void(ApiReply)> reply_fn();
  void answer(ApiReply reply);
  void send(StringResponse response);
  void on_write(bool close, boost::beast::error_code ec);
  void linger_close();
  void on_drain(boost::beast::error_code ec);

  HttpStream stream_;
  boost::beast::flat_buffer buffer_;
  std::optional<Parser> parser_;
  ServerContext& context_;
  ConnectionRegistry::Ticket ticket_;
  std::string client_;  // the peer, or the client a trusted proxy names
  std::string peer_;
  std::string method_;
  std::string target_;
  ReplyContext reply_;
  const Route* route_ = nullptr;
  bool token_holder_ = false;
  bool upgrade_ = false;
  std::string ws_protocol_;  // the subprotocol the upgrade answers with
  std::string watch_key_;    // the output page's key that admitted this /ws upgrade, if any
  BodyBudget::Ticket body_ticket_;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point body_started_;
  std::size_t body_received_ = 0;
  std::shared_ptr<StringResponse> response_;
  std::array<char, 4096> drain_{};
  bool recognize_ = false;      // the upgrade is for /ws/recognize
  bool camera_ = false;         // the upgrade is for /ws/camera
  bool microphone_ = false;     // the upgrade is for /ws/microphone
  bool worker_socket_ = false;  // the upgrade is a GPU worker socket
  bool expect_continue_ = false;
  std::string origin_target_;  // the target in origin form
  std::string worker_path_;    // the worker's own path of a relayed request
};

}  // namespace nuvora
