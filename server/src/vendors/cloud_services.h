#pragma once
// The endpoints that act through the user's vendor accounts. Every vendor exchange runs on the
// outbound pool, so a slow vendor holds a pool thread, never an I/O thread; each handler answers
// through its ReplyFn exactly once (also when the server shuts down meanwhile).
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/api_router.h"
#include "api/talking_video_api.h"
#include "api/voice_api.h"
#include "config/vendor_settings.h"
#include "outbound/outbound_client.h"
#include "vendors/clip_links.h"
#include "vendors/vendor_call.h"

namespace nuvora {

class SpeechWorker;

// What the fal proxy needs of the incoming request.
struct ProxyCall {
  std::string method;
  std::optional<std::string> target;                         // x-fal-target-url
  std::vector<std::pair<std::string, std::string>> headers;  // forwarded: Content-Type, Accept, x-fal-*
  std::string body;
};

// Whether the fal proxy passes a vendor's reply header on, as fal's proxies do: everything but the
// hop-by-hop fields, cookies, the body's framing and encoding (this server frames and libcurl has
// decoded the body) and CORS (this server's own). `name` in lower case.
bool passes_vendor_header(std::string_view name);

// Where the proxy may send a request: https on fal's own hosts, or one of the configured fal base
// addresses (which tests point at loopback stand-ins). The reason it may not, or empty.
std::string proxy_target_refusal(const VendorSettings& settings, const std::optional<std::string>& target);

// Whether the server fetches a clip address fal named: https, or a loopback stand-in.
bool clip_address_allowed(const std::string& address);

enum class SpeechVendor { elevenlabs, cartesia, openai };
struct CloudVoice {
  SpeechVendor vendor;
  std::string voice;
};
// The cloud voice that speaks a request, or nothing when no speech vendor is configured. A cloned
// voice (registered through ElevenLabs) and a named ElevenLabs or Cartesia voice win when their
// vendor is configured; otherwise the first configured of Cartesia, ElevenLabs, OpenAI speaks with
// its default voice.
std::optional<CloudVoice> choose_cloud_voice(const VendorSettings& settings, const VoiceRequest& voice,
                                             const std::optional<std::string>& cloned_voice);

class CloudServices {
 public:
  CloudServices(VendorSettings settings, SpeechWorker& speech, unsigned threads = 8);
  ~CloudServices();
  CloudServices(const CloudServices&) = delete;
  CloudServices& operator=(const CloudServices&) = delete;
  void stop();

  const VendorSettings& settings() const { return settings_; }
  bool enabled(std::string_view flag) const { return settings_.enabled(flag); }
  bool speaks() const;      // Cartesia, ElevenLabs or OpenAI
  bool translates() const;  // OpenAI or Gemini

  void decart_token(ReplyFn reply);
  void fal_realtime_token(nlohmann::json body, ReplyFn reply);
  void fal_describe_avatar(nlohmann::json body, ReplyFn reply);
  void fal_eden_anchor(nlohmann::json body, ReplyFn reply);
  void fal_proxy(ProxyCall call, ReplyFn reply);
  void simli_token(nlohmann::json body, ReplyFn reply);
  // Where the page finds the GPU worker: the relay's address on this server (`baseUrl`, a path),
  // and the worker's own address for what the page tells the user (`workerUrl`).
  ApiReply personalive_session(const std::string& relay_key) const;
  void worker_call(ProxyCall call, ReplyFn reply);
  void speech_to_speech(nlohmann::json body, ReplyFn reply);
  void register_voice(nlohmann::json body, ReplyFn reply);
  void voice_preview(PreviewRequest request, ReplyFn reply);
  void translate_speech(TranslateRequest request, ReplyFn reply);
  void talking_video(TalkingVideoRequest request, nlohmann::json body, ReplyFn reply);
  // The bytes of a clip talking_video made, by the `clipKey` its reply carried.
  void talking_video_clip(const nlohmann::json& body, ReplyFn reply);

 private:
  struct Audio {
    std::string bytes;
    std::string mime_type;
    std::string provider;
    std::string voice;
  };
  // Runs `work` on the pool and answers with what it returns; VendorFailure and FieldError become
  // error replies.
  void run(ReplyFn reply, std::function<ApiReply()> work) { run_on(pool_, std::move(reply), std::move(work)); }
  static void run_on(OutboundPool& pool, ReplyFn reply, std::function<ApiReply()> work);
  VendorContext context() const { return {&redact_, &cancelled_}; }
  OutboundRequest request(std::string method, std::string url) const;
  Audio speak(const std::string& text, const VoiceRequest& voice, const std::optional<std::string>& cloned,
              const std::optional<std::string>& language) const;
  Audio speak_locally(const std::string& text, const VoiceRequest& voice) const;
  std::string translate(const std::string& text, const std::string& from, const std::string& to) const;
  std::string translator_name() const;
  nlohmann::json fal_run(const std::string& model, const nlohmann::json& input) const;

  VendorSettings settings_;
  Redactor redact_;
  SpeechWorker& speech_;
  std::chrono::milliseconds time_limit_;
  // Set first by stop(): transfers and waits in flight on either pool give up.
  std::atomic<bool> cancelled_{false};
  mutable OutboundPool pool_;
  // Talking videos wait minutes on fal's queue; they get threads of their own so that tokens and
  // speech never queue behind them.
  OutboundPool video_pool_;
  ClipLinks clips_;
};

}  // namespace nuvora
