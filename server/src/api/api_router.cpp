#include "api/api_router.h"

#include <algorithm>
#include <array>

#include "api/talking_video_api.h"
#include "api/voice_api.h"
#include "output/output_page.h"
#include "relay/worker_relay.h"
#include "speech/speech_worker.h"
#include "text/json_fields.h"
#include "vendors/cloud_services.h"

namespace nuvora {
namespace {

constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;

// Talking video carries an 18 MB reference clip and a portrait as data URLs (base64 adds a third).
constexpr std::array<Route, 20> kRoutes = {{
    {"/health", RouteKind::health, true, false, false, 0, {}},
    {"/output", RouteKind::output_page, true, false, false, 0, {}},
    {"/output.js", RouteKind::output_script, true, false, false, 0, {}},
    {"/api/output/key", RouteKind::output_key, false, true, true, 1 * KiB, {}},
    {"/api/output/revoke", RouteKind::output_revoke, false, true, true, 1 * KiB, {}},
    {"/api/session", RouteKind::session, true, false, false, 0, {}},
    {"/api/voices/preview", RouteKind::voice_preview, false, true, true, 64 * KiB, {}},
    {"/api/translate/speech", RouteKind::translate_speech, false, true, true, 64 * KiB, {}},
    {"/api/talking-video/generate", RouteKind::talking_video, false, true, true, 48 * MiB, {}},
    {"/api/talking-video/clip", RouteKind::talking_video_clip, false, true, true, 4 * KiB,
     "Cloud clips need fal, which is not configured on this server"},
    {"/api/voice/speech-to-speech", RouteKind::speech_to_speech, false, true, true, 4 * MiB,
     "Speech-to-speech voice conversion needs ElevenLabs, which is not configured on this server"},
    {"/api/voices/register", RouteKind::voice_register, false, true, true, 32 * MiB,
     "Voice cloning needs ElevenLabs, which is not configured on this server"},
    {"/api/decart/token", RouteKind::decart_token, false, true, true, 64 * KiB,
     "Decart realtime video is not configured on this server"},
    {"/api/fal/realtime-token", RouteKind::fal_realtime_token, false, true, true, 64 * KiB,
     "fal is not configured on this server"},
    {"/api/fal/describe-avatar", RouteKind::fal_describe_avatar, false, true, true, 2 * MiB,
     "fal is not configured on this server"},
    {"/api/fal/eden-anchor", RouteKind::fal_eden_anchor, false, true, true, 2 * MiB,
     "fal is not configured on this server"},
    {"/api/fal/proxy", RouteKind::fal_proxy, true, true, true, 2 * MiB, "fal is not configured on this server"},
    {"/api/personalive/session", RouteKind::personalive_session, true, true, true, 64 * KiB,
     "The PersonaLive GPU service is not configured on this server"},
    // The key in the address stands for the session token (a portrait upload is megabytes).
    {"/api/personalive/worker/", RouteKind::personalive_worker, true, true, true, 16 * MiB,
     "The PersonaLive GPU service is not configured on this server"},
    {"/api/simli/token", RouteKind::simli_token, false, true, true, 64 * KiB,
     "Simli avatars are not configured on this server"},
}};

bool is_json(std::string_view content_type) {
  const auto semicolon = content_type.find(';');
  std::string type(content_type.substr(0, semicolon));
  for (auto& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return trim(type) == "application/json";
}

// The provider flag a vendor route needs, or empty for the local routes.
std::string_view service_of(RouteKind kind) {
  switch (kind) {
    case RouteKind::speech_to_speech:
    case RouteKind::voice_register:
      return "elevenlabs";
    case RouteKind::decart_token:
      return "decart";
    case RouteKind::fal_realtime_token:
    case RouteKind::fal_describe_avatar:
    case RouteKind::fal_eden_anchor:
    case RouteKind::fal_proxy:
    case RouteKind::talking_video_clip:
      return "fal";
    case RouteKind::personalive_session:
    case RouteKind::personalive_worker:
      return "personalive";
    case RouteKind::simli_token:
      return "simli";
    default:
      return {};
  }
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

ApiRouter::ApiRouter(std::string token, SpeechWorker& speech, Stats stats, CloudServices* cloud)
    : token_(std::move(token)),
      relay_key_(worker_relay_key_for(token_)),
      speech_(speech),
      stats_(std::move(stats)),
      cloud_(cloud) {}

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
      if (cloud_ != nullptr && cloud_->speaks()) return cloud_->voice_preview(std::move(request), std::move(reply));
      return speak(
          request,
          [](const PreviewRequest&, const Speech& s, const std::string& voice, long) {
            return preview_reply(s, voice);
          },
          std::move(reply));
    }
    case RouteKind::translate_speech: {
      auto request = parse_translate_request(json);
      if (cloud_ != nullptr && (cloud_->speaks() || cloud_->translates()))
        return cloud_->translate_speech(std::move(request), std::move(reply));
      if (!request.speak) return reply({200, translate_reply(request, nullptr, 0)});
      return speak(
          request,
          [](const TranslateRequest& r, const Speech& s, const std::string&, long ms) {
            return translate_reply(r, &s, ms);
          },
          std::move(reply));
    }
    case RouteKind::talking_video: {
      auto request = parse_talking_video_request(json);
      if (cloud_ != nullptr && cloud_->enabled("fal"))
        return cloud_->talking_video(std::move(request), json, std::move(reply));
      return speak(
          request,
          [](const TalkingVideoRequest& r, const Speech& s, const std::string&, long) {
            return talking_video_reply(r, s);
          },
          std::move(reply));
    }
    case RouteKind::speech_to_speech:
      return cloud_->speech_to_speech(json, std::move(reply));
    case RouteKind::voice_register:
      return cloud_->register_voice(json, std::move(reply));
    case RouteKind::fal_realtime_token:
      return cloud_->fal_realtime_token(json, std::move(reply));
    case RouteKind::fal_describe_avatar:
      return cloud_->fal_describe_avatar(json, std::move(reply));
    case RouteKind::fal_eden_anchor:
      return cloud_->fal_eden_anchor(json, std::move(reply));
    case RouteKind::simli_token:
      return cloud_->simli_token(json, std::move(reply));
    case RouteKind::talking_video_clip:
      return cloud_->talking_video_clip(json, std::move(reply));
    default:
      return reply(error_reply(500, "Unhandled route"));
  }
}

namespace {

ApiReply output_reply(RouteKind kind, OutputWatch& output) {
  if (kind == RouteKind::output_key) {
    const std::string key = output.keys.issue();
    return {200, {{"key", key}, {"path", "/output#key=" + key}}};
  }
  if (kind == RouteKind::output_revoke) {
    const bool revoked = output.keys.revoke();
    output.channel.revoke_all();
    return {200, {{"revoked", revoked}}};
  }
  ApiReply page;
  const bool script = kind == RouteKind::output_script;
  page.raw = script ? kOutputPageScript : kOutputPageHtml;
  page.raw_type = script ? "text/javascript; charset=utf-8" : "text/html; charset=utf-8";
  page.raw_headers = output_page_headers();
  return page;
}

}  // namespace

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
      nlohmann::json providers = cloud_ != nullptr ? cloud_->settings().providers() : VendorSettings().providers();
      return reply({200, {{"accessToken", token_}, {"providers", providers}}});
    }
    case RouteKind::unavailable:
      return reply(error_reply(503, route.unavailable));
    case RouteKind::output_page:
    case RouteKind::output_script:
    case RouteKind::output_key:
    case RouteKind::output_revoke:
      return reply(output_reply(route.kind, *output_));
    default:
      break;
  }
  if (const auto service = service_of(route.kind); !service.empty()) {
    if (cloud_ == nullptr || !cloud_->enabled(service)) return reply(error_reply(503, route.unavailable));
    // These two take no body worth reading: the worker address, and Decart's token (sent bodiless).
    if (route.kind == RouteKind::personalive_session) return reply(cloud_->personalive_session(relay_key_));
    if (route.kind == RouteKind::decart_token) return cloud_->decart_token(std::move(reply));
  }
  if (!is_json(content_type)) return reply(error_reply(415, "Send the request body as application/json"));
  try {
    handle_json(route, body, reply);
  } catch (const FieldError& error) {
    reply(error_reply(400, error.what()));
  }
}

std::optional<std::string_view> ApiRouter::unconfigured(const Route& route) const {
  if (route.kind == RouteKind::unavailable) return route.unavailable;
  const auto service = service_of(route.kind);
  if (service.empty() || (cloud_ != nullptr && cloud_->enabled(service))) return std::nullopt;
  return route.unavailable;
}

std::string ApiRouter::worker_relay_key() const {
  return cloud_ != nullptr && cloud_->enabled("personalive") ? relay_key_ : std::string();
}

void ApiRouter::handle_worker(ProxyCall call, ReplyFn reply) const {
  if (cloud_ == nullptr || !cloud_->enabled("personalive"))
    return reply(error_reply(503, "The PersonaLive GPU service is not configured on this server"));
  cloud_->worker_call(std::move(call), std::move(reply));
}

std::string ApiRouter::worker_socket_address(std::string_view path) const {
  if (cloud_ == nullptr || !cloud_->enabled("personalive")) return {};
  return worker_address(cloud_->settings().get("personalive.url"), path, true);
}

void ApiRouter::handle_proxy(const Route& route, ProxyCall call, ReplyFn reply) const {
  if (cloud_ == nullptr || !cloud_->enabled("fal")) return reply(error_reply(503, route.unavailable));
  cloud_->fal_proxy(std::move(call), std::move(reply));
}

}  // namespace nuvora
