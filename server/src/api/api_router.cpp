#include "api/api_router.h"

#include <algorithm>
#include <array>

#include "api/talking_video_api.h"
#include "api/voice_api.h"
#include "speech/speech_worker.h"
#include "text/json_fields.h"

namespace nuvora {
namespace {

constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;

// Talking video carries an 18 MB reference clip and a portrait as data URLs (base64 adds a third).
constexpr std::array<Route, 11> kRoutes = {{
    {"/health", RouteKind::health, true, false, false, 0, {}},
    {"/api/session", RouteKind::session, true, false, false, 0, {}},
    {"/api/voices/preview", RouteKind::voice_preview, false, true, true, 64 * KiB, {}},
    {"/api/translate/speech", RouteKind::translate_speech, false, true, true, 64 * KiB, {}},
    {"/api/talking-video/generate", RouteKind::talking_video, false, true, true, 48 * MiB, {}},
    {"/api/voice/speech-to-speech", RouteKind::unavailable, false, true, false, 4 * MiB,
     "Speech-to-speech voice conversion needs ElevenLabs, which is not configured on this server"},
    {"/api/voices/register", RouteKind::unavailable, false, true, false, 32 * MiB,
     "Voice cloning needs ElevenLabs or Cartesia, which is not configured on this server"},
    {"/api/decart/token", RouteKind::unavailable, false, true, false, 64 * KiB,
     "Decart realtime video is not configured on this server"},
    {"/api/fal/", RouteKind::unavailable, true, true, false, 2 * MiB, "fal is not configured on this server"},
    {"/api/personalive/session", RouteKind::unavailable, true, true, false, 64 * KiB,
     "The PersonaLive GPU service is not configured on this server"},
    {"/api/simli/token", RouteKind::unavailable, false, true, false, 64 * KiB,
     "Simli avatars are not configured on this server"},
}};

bool is_json(std::string_view content_type) {
  const auto semicolon = content_type.find(';');
  std::string type(content_type.substr(0, semicolon));
  for (auto& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return trim(type) == "application/json";
}

long elapsed_ms(std::chrono::steady_clock::time_point since) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

}  // namespace

const Route* find_route(std::string_view path) {
  for (const auto& route : kRoutes) {
    const bool prefix = route.path.back() == '/';
    if (prefix ? path.substr(0, route.path.size()) == route.path : path == route.path) return &route;
  }
  return nullptr;
}

std::size_t body_limit_for(const Route& route, std::size_t unauthenticated_limit) {
  return route.needs_token ? route.body_limit : std::min(route.body_limit, unauthenticated_limit);
}

ApiReply error_reply(unsigned status, std::string_view message) { return {status, {{"error", message}}}; }

ApiRouter::ApiRouter(std::string token, SpeechWorker& speech, Stats stats)
    : token_(std::move(token)), speech_(speech), stats_(std::move(stats)) {}

template <typename Request, typename Reply>
void ApiRouter::speak(const Request& request, Reply make_reply, ReplyFn reply) const {
  const auto task = speech_task(request);
  const auto started = std::chrono::steady_clock::now();
  auto done = [request, make_reply, reply, started, voice = task.voice](SpeechOutcome outcome) {
    if (auto* speech = std::get_if<Speech>(&outcome)) {
      reply({200, make_reply(request, *speech, voice, elapsed_ms(started))});
    } else {
      reply(error_reply(503, std::get<std::string>(outcome)));
    }
  };
  if (!speech_.submit(task.text, task.voice, done))
    reply(error_reply(503, "Local speech is busy; try again in a moment"));
}

void ApiRouter::handle_json(const Route& route, const std::string& body, ReplyFn& reply) const {
  const auto json = parse_json_object(body);
  // Each request is parsed before `reply` is handed on, so a FieldError leaves it usable.
  switch (route.kind) {
    case RouteKind::voice_preview: {
      auto request = parse_preview_request(json);
      return speak(request,
                   [](const PreviewRequest&, const Speech& s, const std::string& voice, long) {
                     return preview_reply(s, voice);
                   },
                   std::move(reply));
    }
    case RouteKind::translate_speech: {
      auto request = parse_translate_request(json);
      if (!request.speak) return reply({200, translate_reply(request, nullptr, 0)});
      return speak(request,
                   [](const TranslateRequest& r, const Speech& s, const std::string&, long ms) {
                     return translate_reply(r, &s, ms);
                   },
                   std::move(reply));
    }
    case RouteKind::talking_video: {
      auto request = parse_talking_video_request(json);
      return speak(request,
                   [](const TalkingVideoRequest& r, const Speech& s, const std::string&, long) {
                     return talking_video_reply(r, s);
                   },
                   std::move(reply));
    }
    default:
      return reply(error_reply(500, "Unhandled route"));
  }
}

void ApiRouter::handle(const Route& route, std::string_view content_type, const std::string& body, ReplyFn reply,
                       bool token_holder) const {
  switch (route.kind) {
    case RouteKind::health: {
      nlohmann::json health = {{"ok", true}, {"service", "nuvora-server"}, {"version", NUVORA_SERVER_VERSION}};
      // How many rooms are open is a hint for whoever hunts for them.
      if (stats_ && token_holder) health.update(stats_());
      return reply({200, std::move(health)});
    }
    case RouteKind::session: {
      nlohmann::json providers;
      for (const char* flag :
           {"decart", "openai", "gemini", "cartesia", "elevenlabs", "fal", "simli", "personalive", "seedVc"})
        providers[flag] = false;
      return reply({200, {{"accessToken", token_}, {"providers", providers}}});
    }
    case RouteKind::unavailable:
      return reply(error_reply(503, route.unavailable));
    default:
      break;
  }
  if (!is_json(content_type)) return reply(error_reply(415, "Send the request body as application/json"));
  try {
    handle_json(route, body, reply);
  } catch (const FieldError& error) {
    reply(error_reply(400, error.what()));
  }
}

}  // namespace nuvora
