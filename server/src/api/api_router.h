#pragma once
// The endpoint table and the handlers behind it. HTTP framing, Host/Origin checks and CORS live in
// the HTTP session; this layer sees a route, a body and a callback for the JSON reply.
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "output/output_watch.h"

namespace nuvora {

class SpeechWorker;
class CloudServices;
struct ProxyCall;

enum class RouteKind {
  health,
  session,
  voice_preview,
  translate_speech,
  talking_video,
  unavailable,
  talking_video_clip,
  // Served through the user's vendor accounts; `unavailable` is their reply when not configured.
  speech_to_speech,
  voice_register,
  decart_token,
  fal_realtime_token,
  fal_describe_avatar,
  fal_eden_anchor,
  fal_proxy,
  personalive_session,
  personalive_worker,  // the GPU worker's calls, carried through this server
  simli_token,
  // The output page for browser sources, and its watch key (made and revoked by the studio).
  output_page,
  output_script,
  output_key,
  output_revoke,
};

struct Route {
  std::string_view path;  // exact, or a prefix when it ends in "/"
  RouteKind kind;
  bool get;
  bool post;
  bool needs_token;
  std::size_t body_limit;
  std::string_view unavailable;  // the 503 message of a cloud endpoint
};

// The body limit that applies: a route anyone may call takes small bodies only.
std::size_t body_limit_for(const Route& route, std::size_t unauthenticated_limit);

// The route for a request path (query already removed), or null.
const Route* find_route(std::string_view path);

struct ApiReply {
  ApiReply() = default;
  ApiReply(unsigned status_in, nlohmann::json body_in) : status(status_in), body(std::move(body_in)) {}
  unsigned status = 200;
  nlohmann::json body;
  std::optional<std::string> raw;  // a body passed through as it came (the fal proxy), instead of `body`
  std::string raw_type;            // its Content-Type
  std::vector<std::pair<std::string, std::string>> raw_headers;  // the vendor's fields passed on with it
};
using ReplyFn = std::function<void(ApiReply)>;

ApiReply error_reply(unsigned status, std::string_view message);

class ApiRouter {
 public:
  using Stats = std::function<nlohmann::json()>;
  // `cloud` (may be null) serves what the user's vendor accounts make possible.
  ApiRouter(std::string token, SpeechWorker& speech, Stats stats, CloudServices* cloud = nullptr);

  const std::string& token() const { return token_; }
  // The output page's watch key and viewers.
  OutputWatch& output() const { return *output_; }
  // Answers through `reply`, at once or later from the speech thread.
  // `token_holder`: the request carried the session token (the health counts are shown only then).
  void handle(const Route& route, std::string_view content_type, const std::string& body, ReplyFn reply,
              bool token_holder = false) const;
  // The 503 message of a vendor route whose service is not configured here, so the request is
  // answered before any of its body is read; nothing for every other route.
  std::optional<std::string_view> unconfigured(const Route& route) const;
  // The fal proxy, which needs the request's method and headers as well as its body.
  void handle_proxy(const Route& route, ProxyCall call, ReplyFn reply) const;
  // The key of the GPU worker relay's addresses, or empty when no worker is configured.
  std::string worker_relay_key() const;
  // One HTTP call to the GPU worker: `call.target` is the worker's own path.
  void handle_worker(ProxyCall call, ReplyFn reply) const;
  // The worker's socket address for one of its paths, or empty when no worker is configured.
  std::string worker_socket_address(std::string_view path) const;

 private:
  template <typename Request, typename Reply>
  void speak(const Request& request, Reply make_reply, ReplyFn reply) const;
  void handle_json(const Route& route, const std::string& body, ReplyFn& reply) const;

  std::string token_;
  std::string relay_key_;
  SpeechWorker& speech_;
  Stats stats_;
  CloudServices* cloud_;
  std::shared_ptr<OutputWatch> output_ = std::make_shared<OutputWatch>();
};

}  // namespace nuvora
