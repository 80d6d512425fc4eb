#include "vendors/cloud_services.h"

#include <chrono>
#include <future>
#include <thread>

#include "outbound/host_name.h"
#include "outbound/url.h"
#include "relay/worker_relay.h"
#include "speech/speech_worker.h"
#include "speech/wav.h"
#include "text/base64.h"
#include "text/json_fields.h"

namespace nuvora {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;
// fal's realtime tokens live two minutes, as fal's own client asks for.
constexpr int kFalTokenSeconds = 120;

std::chrono::milliseconds seconds_setting(const VendorSettings& settings, std::string_view key) {
  return std::chrono::seconds(std::stoul(settings.get(key)));
}

std::string strip_slashes(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

// Vendor ids go into URL paths; anything but these characters is refused instead of escaped.
std::string checked_id(const std::string& id, const char* field) {
  if (!plain_id(id, 128)) throw FieldError(std::string("Field \"") + field + "\" is not a valid voice id");
  return id;
}

std::string checked_model(const std::string& id) {
  // Each segment starts with a letter or digit, so no "." or ".." can climb out of the path.
  if (!model_path(id, 200)) throw FieldError("Not a fal model id: " + id);
  return id;
}

std::string data_url(const std::string& mime, const std::string& bytes) {
  return "data:" + mime + ";base64," + base64_encode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string image_field(const json& body, const char* name, bool required) {
  const auto value = required ? std::optional(required_string(body, name)) : optional_string(body, name);
  if (!value) return {};
  const auto size = base64_data_url_size(*value, "image/");
  if (!size || *size == 0)
    throw FieldError(std::string("Field \"") + name + "\" must be an image as a base64 data URL");
  return *value;
}

std::string language_code(const std::optional<std::string>& label) {
  static const std::vector<std::pair<std::string_view, std::string_view>> kCodes = {
      {"English", "en"}, {"Spanish", "es"},  {"French", "fr"},   {"German", "de"}, {"Portuguese", "pt"},
      {"Italian", "it"}, {"Japanese", "ja"}, {"Mandarin", "zh"}, {"Arabic", "ar"}, {"Hindi", "hi"}};
  for (const auto& [name, code] : kCodes) {
    if (label && *label == name) return std::string(code);
  }
  return "en";
}

std::string vendor_name(SpeechVendor vendor) {
  switch (vendor) {
    case SpeechVendor::elevenlabs:
      return "elevenlabs";
    case SpeechVendor::cartesia:
      return "cartesia";
    case SpeechVendor::openai:
      return "openai";
  }
  return {};
}

long elapsed_ms(std::chrono::steady_clock::time_point since) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

bool fal_host(const std::string& host) { return host_within(host, "fal.run") || host_within(host, "fal.ai"); }

}  // namespace

std::string proxy_target_refusal(const VendorSettings& settings, const std::optional<std::string>& target) {
  if (!target || target->empty()) return "Missing the x-fal-target-url header";
  const auto url = parse_url(*target);
  if (!url) return "x-fal-target-url is not an absolute https URL";
  if (url->scheme == "https" && url->port == "443" && fal_host(url->host)) return {};
  for (const char* key : {"fal.queue_url", "fal.run_url", "fal.rest_url"}) {
    const auto base = parse_url(settings.get(key));
    if (base && base->same_origin(*url)) return {};
  }
  return "x-fal-target-url must point at one of fal's own hosts (fal.ai, fal.run)";
}

std::optional<CloudVoice> choose_cloud_voice(const VendorSettings& settings, const VoiceRequest& voice,
                                             const std::optional<std::string>& cloned_voice) {
  const bool eleven = settings.enabled("elevenlabs");
  const bool cartesia = settings.enabled("cartesia");
  if (cloned_voice && eleven) return CloudVoice{SpeechVendor::elevenlabs, *cloned_voice};
  if (voice.eleven_voice && eleven) return CloudVoice{SpeechVendor::elevenlabs, *voice.eleven_voice};
  if (voice.cartesia_voice && cartesia) return CloudVoice{SpeechVendor::cartesia, *voice.cartesia_voice};
  if (cartesia) return CloudVoice{SpeechVendor::cartesia, settings.get("cartesia.voice_id")};
  if (eleven) return CloudVoice{SpeechVendor::elevenlabs, settings.get("elevenlabs.voice_id")};
  if (settings.enabled("openai"))
    return CloudVoice{SpeechVendor::openai, choose_gender(voice) == Gender::male ? "onyx" : "nova"};
  return std::nullopt;
}

CloudServices::CloudServices(VendorSettings settings, SpeechWorker& speech, unsigned threads)
    : settings_(std::move(settings)),
      redact_(settings_.secret_values()),
      speech_(speech),
      time_limit_(seconds_setting(settings_, "limits.vendor_time_limit")),
      pool_(threads, 64),
      video_pool_(2, 8) {}

CloudServices::~CloudServices() { stop(); }
void CloudServices::stop() {
  cancelled_ = true;
  video_pool_.stop();
  pool_.stop();
}

bool CloudServices::speaks() const { return enabled("cartesia") || enabled("elevenlabs") || enabled("openai"); }
bool CloudServices::translates() const { return enabled("openai") || enabled("gemini"); }

void CloudServices::run_on(OutboundPool& pool, ReplyFn reply, std::function<ApiReply()> work) {
  auto job = [reply, work = std::move(work)](bool dropped) {
    if (dropped) return reply(error_reply(503, "The server is shutting down"));
    try {
      reply(work());
    } catch (const VendorFailure& failure) {
      reply(error_reply(failure.status(), failure.what()));
    } catch (const FieldError& error) {
      reply(error_reply(400, error.what()));
    } catch (const std::exception&) {
      reply(error_reply(500, "The cloud request failed inside the server"));
    }
  };
  if (!pool.submit(job)) reply(error_reply(503, "Too many cloud requests at once; try again in a moment"));
}

OutboundRequest CloudServices::request(std::string method, std::string url) const {
  OutboundRequest out;
  out.method = std::move(method);
  out.url = std::move(url);
  out.time_limit = time_limit_;
  return out;
}

// --- Live-engine credentials ------------------------------------------------------------------------

void CloudServices::decart_token(ReplyFn reply) {
  run(std::move(reply), [this] {
    auto call = request("POST", join_url(settings_.get("decart.base_url"), "/v1/client/tokens"));
    call.headers = {{"x-api-key", settings_.get("decart.api_key")}, {"Content-Type", "application/json"}};
    call.body = "{}";
    call.max_reply_bytes = 64 * KiB;
    const auto got = vendor_json("Decart", call_vendor(context(), "Decart", call));
    const auto key = got.is_object() ? got.value("apiKey", json()) : json();
    if (!key.is_string() || key.get<std::string>().empty())
      throw VendorFailure(502, "Decart's token reply had no apiKey");
    json body = {{"apiKey", key}};
    if (got.contains("expiresAt") && got["expiresAt"].is_string()) body["expiresAt"] = got["expiresAt"];
    return ApiReply{200, std::move(body)};
  });
}

void CloudServices::fal_realtime_token(json body, ReplyFn reply) {
  run(std::move(reply), [this, body = std::move(body)] {
    const std::string app = trim(required_string(body, "app"));
    checked_model(app);
    // fal scopes a token to an app alias: the second part of "owner/alias/path", or the whole id.
    std::string alias = app;
    if (const auto slash = app.find('/'); slash != std::string::npos) {
      alias = app.substr(slash + 1);
      alias = alias.substr(0, alias.find('/'));
    }
    auto call = request("POST", join_url(settings_.get("fal.rest_url"), "/tokens/"));
    call.headers = {{"Authorization", "Key " + settings_.get("fal.key")}, {"Content-Type", "application/json"}};
    call.body = json{{"allowed_apps", {alias}}, {"token_expiration", kFalTokenSeconds}}.dump();
    call.max_reply_bytes = 64 * KiB;
    const auto got = vendor_json("fal", call_vendor(context(), "fal", call));
    std::string token;
    if (got.is_string()) token = got.get<std::string>();
    if (got.is_object() && got.value("token", json()).is_string()) token = got["token"].get<std::string>();
    if (token.empty()) throw VendorFailure(502, "fal's token reply had no token");
    return ApiReply{200, {{"token", token}}};
  });
}

json CloudServices::fal_run(const std::string& model, const json& input) const {
  auto call = request("POST", join_url(settings_.get("fal.run_url"), checked_model(model)));
  call.headers = {{"Authorization", "Key " + settings_.get("fal.key")}, {"Content-Type", "application/json"}};
  call.body = input.dump();
  call.max_reply_bytes = 4 * MiB;
  return vendor_json("fal", call_vendor(context(), "fal", call));
}

void CloudServices::fal_describe_avatar(json body, ReplyFn reply) {
  run(std::move(reply), [this, body = std::move(body)] {
    const auto avatar = image_field(body, "avatarImageDataUrl", true);
    const json input = {
        {"model", settings_.get("fal.vision_llm")},
        {"prompt",
         "Describe the person in this portrait for an image generator in one sentence of at most 40 words: "
         "apparent age, gender presentation, skin tone, hair, facial hair, glasses, clothing. No names, no "
         "opinions."},
        {"image_url", avatar}};
    const auto got = fal_run(settings_.get("fal.describe_model"), input);
    const auto output = got.is_object() ? got.value("output", json()) : json();
    if (!output.is_string()) throw VendorFailure(502, "fal's description reply had no output text");
    return ApiReply{200, {{"description", trim(output.get<std::string>())}}};
  });
}

void CloudServices::fal_eden_anchor(json body, ReplyFn reply) {
  run(std::move(reply), [this, body = std::move(body)] {
    const auto frame = image_field(body, "webcamFrameDataUrl", true);
    const auto avatar = image_field(body, "avatarImageDataUrl", true);
    const auto background = image_field(body, "backgroundImageDataUrl", false);
    const auto background_prompt = optional_string(body, "backgroundPrompt");
    std::string prompt =
        "Replace the person in the first image with the person from the second image, keeping the first "
        "image's pose, framing, camera angle and lighting exactly; photorealistic.";
    if (!background.empty())
      prompt += " Use the third image as the background.";
    else if (background_prompt)
      prompt += " Background: " + trim(*background_prompt) + ".";
    json images = json::array({frame, avatar});
    if (!background.empty()) images.push_back(background);
    const json input = {{"prompt", prompt}, {"image_urls", images}, {"num_images", 1}, {"output_format", "jpeg"}};
    const auto got = fal_run(settings_.get("fal.anchor_model"), input);
    const json* url = nullptr;
    if (got.is_object() && got.contains("images") && got["images"].is_array() && !got["images"].empty() &&
        got["images"][0].is_object() && got["images"][0].contains("url"))
      url = &got["images"][0]["url"];
    if (url == nullptr || !url->is_string()) throw VendorFailure(502, "fal's anchor reply had no image");
    return ApiReply{200, {{"anchorImageUrl", trim(url->get<std::string>())}}};
  });
}

bool passes_vendor_header(std::string_view name) {
  static constexpr std::string_view kHeld[] = {"connection",
                                               "keep-alive",
                                               "proxy-authenticate",
                                               "proxy-authorization",
                                               "te",
                                               "trailer",
                                               "transfer-encoding",
                                               "upgrade",
                                               "set-cookie",
                                               "set-cookie2",
                                               "content-length",
                                               "content-type",
                                               "content-encoding",
                                               "proxy-connection",
                                               "server",
                                               "date",
                                               "vary",
                                               "alt-svc",
                                               "strict-transport-security"};
  if (name.empty() || name.starts_with("access-control-")) return false;
  return std::find(std::begin(kHeld), std::end(kHeld), name) == std::end(kHeld);
}

void CloudServices::fal_proxy(ProxyCall incoming, ReplyFn reply) {
  if (auto refusal = proxy_target_refusal(settings_, incoming.target); !refusal.empty())
    return reply(
        error_reply(incoming.target && !incoming.target->empty() && parse_url(*incoming.target) ? 403 : 400, refusal));
  // Mutable, so that bodies of up to megabytes are moved along rather than copied.
  run(std::move(reply), [this, incoming = std::move(incoming)]() mutable {
    auto call = request(incoming.method, *incoming.target);
    call.headers = std::move(incoming.headers);
    call.headers.emplace_back("Authorization", "Key " + settings_.get("fal.key"));
    call.keep_headers = true;
    call.body = std::move(incoming.body);
    auto got = perform(call, &cancelled_);
    if (got.failure != OutboundFailure::none) {
      const auto failure = describe_failure(context(), "fal", call, got);
      return error_reply(failure.status(), failure.what());
    }
    ApiReply passed;
    passed.status = static_cast<unsigned>(got.status);
    // A vendor may echo the key (a 401 body quoting it); nothing proxied carries it back.
    passed.raw = redact_(std::move(got.body));
    passed.raw_type = got.content_type.empty() ? "application/octet-stream" : redact_(std::move(got.content_type));
    for (auto& [name, value] : got.headers) {
      if (passes_vendor_header(name)) passed.raw_headers.emplace_back(std::move(name), redact_(std::move(value)));
    }
    return passed;
  });
}

void CloudServices::simli_token(json body, ReplyFn reply) {
  run(std::move(reply), [this, body = std::move(body)] {
    // The flag needs simli.face_id, so there is always a face.
    const std::string face = optional_string(body, "faceId").value_or(settings_.get("simli.face_id"));
    const std::string base = settings_.get("simli.base_url");
    const std::pair<std::string, std::string> key{"x-simli-api-key", settings_.get("simli.api_key")};
    auto call = request("POST", join_url(base, "/compose/token"));
    call.headers = {key, {"Content-Type", "application/json"}};
    call.body =
        json{{"faceId", face}, {"handleSilence", true}, {"maxSessionLength", 3600}, {"maxIdleTime", 300}}.dump();
    call.max_reply_bytes = 64 * KiB;
    const auto got = vendor_json("Simli", call_vendor(context(), "Simli", call));
    const auto token = got.is_object() ? got.value("session_token", json()) : json();
    if (!token.is_string() || token.get<std::string>().empty())
      throw VendorFailure(502, "Simli's token reply had no session_token");
    json out = {{"sessionToken", token}};
    // ICE servers are optional for the client; a failed lookup leaves them to Simli's defaults.
    auto ice = request("GET", join_url(base, "/compose/ice"));
    ice.headers = {key};
    ice.max_reply_bytes = 64 * KiB;
    const auto servers = perform(ice, &cancelled_);
    if (servers.failure == OutboundFailure::none && servers.status == 200) {
      const auto list = json::parse(servers.body, nullptr, false);
      if (list.is_array()) out["iceServers"] = list;
    }
    return ApiReply{200, std::move(out)};
  });
}

ApiReply CloudServices::personalive_session(const std::string& relay_key) const {
  return {200,
          {{"baseUrl", std::string(kWorkerRelayPrefix) + relay_key},
           {"workerUrl", strip_slashes(settings_.get("personalive.url"))}}};
}

void CloudServices::worker_call(ProxyCall incoming, ReplyFn reply) {
  run(std::move(reply), [this, incoming = std::move(incoming)]() mutable {
    const std::string worker = strip_slashes(settings_.get("personalive.url"));
    auto call = request(incoming.method, worker_address(worker, incoming.target.value_or("/"), false));
    call.headers = std::move(incoming.headers);
    call.body = std::move(incoming.body);
    auto got = perform(call, &cancelled_);
    if (got.failure != OutboundFailure::none) {
      const std::string why = got.failure == OutboundFailure::timeout ? "no answer in time" : got.detail;
      return error_reply(502, "Cannot reach your GPU worker at " + worker + (why.empty() ? "" : ": " + why));
    }
    ApiReply passed;
    passed.status = static_cast<unsigned>(got.status);
    passed.raw = std::move(got.body);
    passed.raw_type = got.content_type.empty() ? "application/octet-stream" : got.content_type;
    return passed;
  });
}

// --- Speech -------------------------------------------------------------------------------------------

CloudServices::Audio CloudServices::speak_locally(const std::string& text, const VoiceRequest& voice) const {
  auto outcome = std::make_shared<std::promise<SpeechOutcome>>();
  auto future = outcome->get_future();
  const std::string name = choose_voice(voice);
  if (!speech_.submit(text, name, [outcome](SpeechOutcome o) { outcome->set_value(std::move(o)); }))
    throw VendorFailure(503, "Local speech is busy; try again in a moment");
  auto result = future.get();
  if (auto* error = std::get_if<std::string>(&result)) throw VendorFailure(503, *error);
  const auto& speech = std::get<Speech>(result);
  const auto wav = encode_wav(speech.samples, speech.sample_rate);
  return {std::string(wav.begin(), wav.end()), "audio/wav", kLocalVoiceProvider, name};
}

// Why a speech reply is not the audio asked for (an error page with status 200, JSON), or empty.
// The type must be audio (or unnamed), and the bytes must start as the format does: MP3 with an
// ID3 tag or a frame sync, WAV with "RIFF".
static std::string audio_problem(std::string_view vendor, std::string_view type, std::string_view body,
                                 std::string_view expected) {
  const std::string who(vendor);
  if (body.empty()) return who + " sent no audio";
  std::string lowered(type.substr(0, type.find(';')));
  for (auto& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lowered == "application/json") return who + " sent JSON where audio was expected";
  if (!lowered.empty() && lowered.rfind("audio/", 0) != 0 && lowered != "application/octet-stream")
    return who + " sent " + lowered + " where audio was expected";
  const auto byte = [&](std::size_t i) { return i < body.size() ? static_cast<unsigned char>(body[i]) : 0u; };
  const bool mp3 = body.substr(0, 3) == "ID3" || (byte(0) == 0xff && (byte(1) & 0xe0) == 0xe0);
  const bool wav = body.substr(0, 4) == "RIFF";
  if (expected == "audio/wav" ? !wav : !mp3)
    return who + "'s reply is not " + (expected == "audio/wav" ? "WAV" : "MP3") + " audio";
  return {};
}

CloudServices::Audio CloudServices::speak(const std::string& text, const VoiceRequest& voice,
                                          const std::optional<std::string>& cloned,
                                          const std::optional<std::string>& language) const {
  const auto choice = choose_cloud_voice(settings_, voice, cloned);
  if (!choice) return speak_locally(text, voice);
  OutboundRequest call;
  const char* vendor = "";
  std::string mime = "audio/mpeg";
  switch (choice->vendor) {
    case SpeechVendor::elevenlabs:
      vendor = "ElevenLabs";
      call = request("POST", join_url(settings_.get("elevenlabs.base_url"), "/v1/text-to-speech/" +
                                                                                checked_id(choice->voice, "voiceId") +
                                                                                "?output_format=mp3_44100_128"));
      call.headers = {{"xi-api-key", settings_.get("elevenlabs.api_key")},
                      {"Content-Type", "application/json"},
                      {"Accept", "audio/mpeg"}};
      call.body = json{{"text", text}, {"model_id", "eleven_multilingual_v2"}}.dump();
      break;
    case SpeechVendor::cartesia:
      vendor = "Cartesia";
      mime = "audio/wav";
      call = request("POST", join_url(settings_.get("cartesia.base_url"), "/tts/bytes"));
      call.headers = {{"Authorization", "Bearer " + settings_.get("cartesia.api_key")},
                      {"Cartesia-Version", settings_.get("cartesia.version")},
                      {"Content-Type", "application/json"}};
      call.body = json{{"model_id", settings_.get("cartesia.model")},
                       {"transcript", text},
                       {"voice", {{"mode", "id"}, {"id", checked_id(choice->voice, "cartesiaVoiceId")}}},
                       {"language", language_code(language)},
                       {"output_format", {{"container", "wav"}, {"encoding", "pcm_s16le"}, {"sample_rate", 44100}}}}
                      .dump();
      break;
    case SpeechVendor::openai:
      vendor = "OpenAI";
      call = request("POST", join_url(settings_.get("openai.base_url"), "/v1/audio/speech"));
      call.headers = {{"Authorization", "Bearer " + settings_.get("openai.api_key")},
                      {"Content-Type", "application/json"}};
      call.body = json{
          {"model", settings_.get("openai.speech_model")},
          {"input", text},
          {"voice", choice->voice},
          {"response_format",
           "mp3"}}.dump();
      break;
  }
  auto got = call_vendor(context(), vendor, call);
  if (const auto problem = audio_problem(vendor, got.content_type, got.body, mime); !problem.empty())
    throw VendorFailure(502, problem);
  return {std::move(got.body), mime, vendor_name(choice->vendor), choice->voice};
}

std::string CloudServices::translator_name() const { return enabled("openai") ? "openai" : "gemini"; }

std::string CloudServices::translate(const std::string& text, const std::string& from, const std::string& to) const {
  const std::string instruction = "Translate the user's text from " + from + " to " + to +
                                  ". Reply with the translation only, without quotes or notes.";
  if (enabled("openai")) {
    auto call = request("POST", join_url(settings_.get("openai.base_url"), "/v1/chat/completions"));
    call.headers = {{"Authorization", "Bearer " + settings_.get("openai.api_key")},
                    {"Content-Type", "application/json"}};
    call.body =
        json{{"model", settings_.get("openai.text_model")},
             {"temperature", 0.2},
             {"messages", {{{"role", "system"}, {"content", instruction}}, {{"role", "user"}, {"content", text}}}}}
            .dump();
    call.max_reply_bytes = 1 * MiB;
    const auto got = vendor_json("OpenAI", call_vendor(context(), "OpenAI", call));
    const json* content = nullptr;
    if (got.is_object() && got.contains("choices") && got["choices"].is_array() && !got["choices"].empty()) {
      const auto& message = got["choices"][0].value("message", json());
      if (message.is_object() && message.contains("content")) content = &got["choices"][0]["message"]["content"];
    }
    if (content == nullptr || !content->is_string() || trim(content->get<std::string>()).empty())
      throw VendorFailure(502, "OpenAI's translation reply had no text");
    return trim(content->get<std::string>());
  }
  auto call =
      request("POST", join_url(settings_.get("gemini.base_url"),
                               "/v1beta/models/" + checked_model(settings_.get("gemini.model")) + ":generateContent"));
  call.headers = {{"x-goog-api-key", settings_.get("gemini.api_key")}, {"Content-Type", "application/json"}};
  call.body = json{{"systemInstruction", {{"parts", {{{"text", instruction}}}}}},
                   {"contents", {{{"role", "user"}, {"parts", {{{"text", text}}}}}}}}
                  .dump();
  call.max_reply_bytes = 1 * MiB;
  const auto got = vendor_json("Gemini", call_vendor(context(), "Gemini", call));
  std::string out;
  if (got.is_object() && got.contains("candidates") && got["candidates"].is_array() && !got["candidates"].empty()) {
    const auto content = got["candidates"][0].value("content", json());
    if (content.is_object() && content.value("parts", json()).is_array()) {
      for (const auto& part : content["parts"]) {
        if (part.is_object() && part.value("text", json()).is_string()) out += part["text"].get<std::string>();
      }
    }
  }
  if (trim(out).empty()) throw VendorFailure(502, "Gemini's translation reply had no text");
  return trim(out);
}

void CloudServices::voice_preview(PreviewRequest request, ReplyFn reply) {
  run(std::move(reply), [this, request = std::move(request)] {
    const auto audio = speak(request.text, request.voice, request.cloned_voice, std::string("English"));
    json body = {{"provider", audio.provider}, {"voice", audio.voice}, {"audioMimeType", audio.mime_type}};
    body["audioBase64"] = base64_encode(reinterpret_cast<const std::uint8_t*>(audio.bytes.data()), audio.bytes.size());
    return ApiReply{200, std::move(body)};
  });
}

void CloudServices::translate_speech(TranslateRequest request, ReplyFn reply) {
  run(std::move(reply), [this, request = std::move(request)] {
    const auto started = std::chrono::steady_clock::now();
    const bool wanted = translation_wanted(request);
    const bool translated = wanted && translates();
    json body = translate_reply(request, nullptr, 0);
    std::string spoken = request.text;
    VoiceRequest voice = request.voice;
    if (translated) {
      spoken = translate(request.text, request.source_lang, request.target_lang);
      voice.language = request.target_lang;
      body["translatedText"] = spoken;
      body["provider"] = translator_name();
      body.erase("warning");
    }
    if (request.speak) {
      const auto audio = speak(spoken, voice, request.cloned_voice, voice.language);
      body["voiceProvider"] = audio.provider;
      body["audioMimeType"] = audio.mime_type;
      body["audioBase64"] =
          base64_encode(reinterpret_cast<const std::uint8_t*>(audio.bytes.data()), audio.bytes.size());
    } else if (speaks()) {
      body["voiceProvider"] = vendor_name(choose_cloud_voice(settings_, voice, request.cloned_voice)->vendor);
    }
    body["latencyMs"] = elapsed_ms(started);
    return ApiReply{200, std::move(body)};
  });
}

void CloudServices::speech_to_speech(json body, ReplyFn reply) {
  run(std::move(reply), [this, body = std::move(body)] {
    const auto started = std::chrono::steady_clock::now();
    const auto audio = base64_decode(required_string(body, "audioBase64"));
    if (!audio || audio->empty()) throw FieldError("Field \"audioBase64\" must be non-empty standard base64");
    const std::string mime = optional_string(body, "audioMimeType").value_or("audio/webm");
    const std::string voice =
        checked_id(optional_string(body, "voiceId").value_or(settings_.get("elevenlabs.voice_id")), "voiceId");
    auto call = request("POST", join_url(settings_.get("elevenlabs.base_url"),
                                         "/v1/speech-to-speech/" + voice + "?output_format=mp3_44100_128"));
    call.headers = {{"xi-api-key", settings_.get("elevenlabs.api_key")}, {"Accept", "audio/mpeg"}};
    call.form = {{"audio", *audio, mime == "audio/wav" ? "phrase.wav" : "phrase.webm", mime},
                 {"model_id", "eleven_multilingual_sts_v2", "", ""}};
    const auto got = call_vendor(context(), "ElevenLabs", call);
    if (got.body.empty()) throw VendorFailure(502, "ElevenLabs sent no audio");
    json out = {{"audioMimeType", "audio/mpeg"}, {"provider", "elevenlabs"}};
    out["audioBase64"] = base64_encode(reinterpret_cast<const std::uint8_t*>(got.body.data()), got.body.size());
    out["latencyMs"] = elapsed_ms(started);
    return ApiReply{200, std::move(out)};
  });
}

void CloudServices::register_voice(json body, ReplyFn reply) {
  run(std::move(reply), [this, body = std::move(body)] {
    const std::string name = trim(required_string(body, "name"));
    if (name.empty() || utf8_length(name) > 100) throw FieldError("Field \"name\" must be 1 to 100 characters");
    const auto audio = base64_decode(required_string(body, "audioBase64"));
    if (!audio || audio->empty()) throw FieldError("Field \"audioBase64\" must be non-empty standard base64");
    const std::string mime = optional_string(body, "mimeType").value_or("audio/wav");
    if (mime.rfind("audio/", 0) != 0) throw FieldError("Field \"mimeType\" must be an audio type");
    auto call = request("POST", join_url(settings_.get("elevenlabs.base_url"), "/v1/voices/add"));
    call.headers = {{"xi-api-key", settings_.get("elevenlabs.api_key")}, {"Accept", "application/json"}};
    call.form = {{"name", name, "", ""}, {"files", *audio, "sample." + mime.substr(6, mime.find(';') - 6), mime}};
    call.time_limit = std::max(time_limit_, std::chrono::milliseconds(120'000));
    call.max_reply_bytes = 64 * KiB;
    const auto got = vendor_json("ElevenLabs", call_vendor(context(), "ElevenLabs", call));
    const auto id = got.is_object() ? got.value("voice_id", json()) : json();
    if (!id.is_string() || id.get<std::string>().empty()) throw VendorFailure(502, "ElevenLabs' reply had no voice_id");
    return ApiReply{200, {{"voiceId", id}, {"elevenVoiceId", id}, {"provider", "elevenlabs"}}};
  });
}

// --- Talking video --------------------------------------------------------------------------------------

void CloudServices::talking_video(TalkingVideoRequest request_in, json body, ReplyFn reply) {
  run_on(video_pool_, std::move(reply), [this, request = std::move(request_in), body = std::move(body)] {
    // Every check before the paid speech call.
    const std::string model = checked_model(request.model_id);
    const bool wanted = request.translate_first && request.source_lang != request.target_lang;
    std::string spoken = request.script;
    VoiceRequest voice = request.voice;
    json out = {{"mode", "cloud-fal"},
                {"model", request.model_id},
                {"sourceText", request.script},
                {"usedReferenceVideo", request.has_reference_video}};
    if (wanted && translates()) {
      spoken = translate(request.script, request.source_lang, request.target_lang);
      voice.language = request.target_lang;
    } else if (wanted) {
      out["warning"] = untranslated_warning(request.target_lang);
    }
    const auto audio = speak(spoken, voice, request.cloned_voice, voice.language);
    out["spokenText"] = spoken;
    out["voiceProvider"] = audio.provider;
    out["audioMimeType"] = audio.mime_type;
    out["audioBase64"] = base64_encode(reinterpret_cast<const std::uint8_t*>(audio.bytes.data()), audio.bytes.size());

    json input = {{"image_url", body.at("imageDataUrl")}};
    const std::string style =
        "Style: " + body.value("styleTheme", "natural") + ", " + body.value("motionIntensity", "natural") + " motion.";
    if (is_lip_sync_model(request.model_id)) {
      input["audio_url"] = data_url(audio.mime_type, audio.bytes);
      input["prompt"] = style;
    } else {
      input["prompt"] = "The person says: \"" + spoken + "\". " + style;
      input["duration"] = std::to_string(static_cast<int>(body.value("durationSec", 5.0)));
      input["aspect_ratio"] = body.value("aspectRatio", "16:9");
    }
    if (request.has_reference_video) input["video_url"] = body.at("referenceVideoDataUrl");

    const std::string queue = settings_.get("fal.queue_url");
    const std::pair<std::string, std::string> key{"Authorization", "Key " + settings_.get("fal.key")};
    auto submit = this->request("POST", join_url(queue, model));
    submit.headers = {key, {"Content-Type", "application/json"}};
    submit.body = input.dump();
    submit.time_limit = std::max(time_limit_, std::chrono::milliseconds(120'000));  // the body carries the media
    submit.max_reply_bytes = 64 * KiB;
    const auto queued = vendor_json("fal", call_vendor(context(), "fal", submit));
    const auto id = queued.is_object() ? queued.value("request_id", json()) : json();
    if (!id.is_string() || id.get<std::string>().empty())
      throw VendorFailure(502, "fal's queue reply had no request_id");
    // fal names the status and result addresses; they are used only on the queue's own host, so
    // the key goes nowhere else.
    const auto queue_host = parse_url(queue);
    auto fal_address = [&](const char* field, const std::string& fallback) {
      const auto named = queued.value(field, json());
      if (named.is_string()) {
        const auto url = parse_url(named.get<std::string>());
        if (url && queue_host && url->same_origin(*queue_host)) return url->text;
      }
      return fallback;
    };
    const std::string base = join_url(queue, model + "/requests/" + checked_id(id.get<std::string>(), "request_id"));
    const std::string status_url = fal_address("status_url", base + "/status");
    const std::string result_url = fal_address("response_url", base);

    const auto limit = seconds_setting(settings_, "fal.video_time_limit");
    const auto pause = seconds_setting(settings_, "fal.poll_interval");
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      auto poll = this->request("GET", status_url);
      poll.headers = {key};
      poll.max_reply_bytes = 256 * KiB;
      const auto status = vendor_json("fal", call_vendor(context(), "fal", poll));
      const std::string state = status.is_object() ? status.value("status", "") : "";
      if (state == "COMPLETED") {
        if (status.contains("error") && !status["error"].is_null())
          throw VendorFailure(502, "fal could not render the video: " + redact_(vendor_message(status.dump())));
        break;
      }
      if (state != "IN_QUEUE" && state != "IN_PROGRESS")
        throw VendorFailure(502, "fal's queue reported an unknown status");
      const auto next = std::chrono::steady_clock::now() + pause;
      if (next > deadline)
        throw VendorFailure(504, "fal did not finish the video within " + std::to_string(limit.count() / 1000) + " s");
      while (std::chrono::steady_clock::now() < next) {
        if (cancelled_) throw VendorFailure(503, "The server is shutting down");
        std::this_thread::sleep_for(20ms);
      }
    }
    auto fetch = this->request("GET", result_url);
    fetch.headers = {key};
    fetch.max_reply_bytes = 1 * MiB;
    const auto result = vendor_json("fal", call_vendor(context(), "fal", fetch));
    const json video = result.is_object() ? result.value("video", json()) : json();
    const json url = video.is_object() ? video.value("url", json()) : json();
    if (!url.is_string() || url.get<std::string>().empty()) throw VendorFailure(502, "fal's result had no video");
    out["videoUrl"] = url;
    out["clipKey"] = clips_.remember(url.get<std::string>());
    if (result.value("duration", json()).is_number()) out["durationSec"] = result["duration"];
    return ApiReply{200, std::move(out)};
  });
}

}  // namespace nuvora
