#pragma once
// The endpoint table and the handlers behind it. HTTP framing, Host/Origin checks and CORS live in
// the HTTP session; this layer sees a route, a body and a callback for the JSON reply.
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace nuvora {

class SpeechWorker;

enum class RouteKind { health, session, voice_preview, translate_speech, talking_video, unavailable };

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
  unsigned status = 200;
  nlohmann::json body;
};
using ReplyFn = std::function<void(ApiReply)>;

ApiReply error_reply(unsigned status, std::string_view message);

class ApiRouter {
 public:
  using Stats = std::function<nlohmann::json()>;
  ApiRouter(std::string token, SpeechWorker& speech, Stats stats);

  const std::string& token() const { return token_; }
  // Answers through `reply`, at once or later from the speech thread.
  // `token_holder`: the request carried the session token (the health counts are shown only then).
  void handle(const Route& route, std::string_view content_type, const std::string& body, ReplyFn reply,
              bool token_holder = false) const;

 private:
  template <typename Request, typename Reply>
  void speak(const Request& request, Reply make_reply, ReplyFn reply) const;
  void handle_json(const Route& route, const std::string& body, ReplyFn& reply) const;

  std::string token_;
  SpeechWorker& speech_;
  Stats stats_;
};

}  // namespace nuvora
