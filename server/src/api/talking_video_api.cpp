#include "api/talking_video_api.h"

#include <array>
#include <cmath>

#include "text/base64.h"
#include "text/json_fields.h"

namespace nuvora {
namespace {

enum class ModelMode { lip_sync, reference, cinema };

struct Model {
  std::string_view id;
  std::string_view label;
  ModelMode mode;
  bool takes_reference;
};

constexpr std::array<Model, 6> kModels = {{
    {"fal-ai/bytedance/omnihuman/v1.5", "OmniHuman v1.5", ModelMode::lip_sync, false},
    {"fal-ai/kling-video/ai-avatar/v2/pro", "Kling AI Avatar v2 Pro", ModelMode::lip_sync, true},
    {"fal-ai/kling-video/ai-avatar/v2/standard", "Kling AI Avatar v2 Fast", ModelMode::lip_sync, true},
    {"kling/v4/reference-to-video", "Kling v4 Reference Motion", ModelMode::reference, true},
    {"alibaba/wan-3.0/image-to-video", "Alibaba Wan 3.0", ModelMode::cinema, true},
    {"bytedance/seedance-2.5/image-to-video", "ByteDance Seedance 2.5", ModelMode::cinema, true},
}};

const Model* find_model(const std::string& id) {
  for (const auto& model : kModels) {
    if (model.id == id) return &model;
  }
  return nullptr;  // unknown ids still render the local preview
}

void require_one_of(const nlohmann::json& body, const char* name, std::initializer_list<std::string_view> allowed) {
  const std::string value = required_string(body, name);
  for (auto option : allowed) {
    if (value == option) return;
  }
  std::string list;
  for (auto option : allowed) list += (list.empty() ? "" : ", ") + std::string(option);
  throw FieldError(std::string("Field \"") + name + "\" must be one of " + list);
}

void check_portrait(const nlohmann::json& body) {
  const auto size = base64_data_url_size(required_string(body, "imageDataUrl"), "image/");
  if (!size || *size == 0)
    throw FieldError("The portrait is not a picture the studio server can read. Choose a PNG, JPEG or WebP portrait.");
}

bool check_reference(const nlohmann::json& body) {
  const auto url = optional_string(body, "referenceVideoDataUrl");
  if (!url) return false;
  const auto size = base64_data_url_size(*url, "video/");
  if (!size || *size == 0)
    throw FieldError(
        "The reference motion clip is not a video the studio server can read. Choose an MP4 or WebM clip.");
  if (*size > kMaxReferenceVideoBytes)
    throw FieldError("The reference video is larger than 18 MB. Trim it to 5-15 seconds.");
  return true;
}

void check_duration(const nlohmann::json& body) {
  const double seconds = required_number(body, "durationSec");
  if (seconds != 5 && seconds != 10) throw FieldError("Field \"durationSec\" must be 5 or 10");
}

std::string check_script(const nlohmann::json& body, const Model* model, bool has_reference) {
  std::string script = trim(required_string(body, "scriptText"));
  if (script.empty()) throw FieldError("The script is empty. Enter the words to speak or the motion you want.");
  const bool lip_sync = model != nullptr && model->mode == ModelMode::lip_sync && !has_reference;
  const std::size_t limit = lip_sync ? kMaxLipSyncChars : kMaxMotionChars;
  if (utf8_length(script) > limit)
    throw FieldError("The script is longer than " + std::to_string(limit) + " characters. Shorten it and try again.");
  return script;
}

void check_model_reference(const Model* model, bool has_reference) {
  if (model == nullptr) return;
  if (model->mode == ModelMode::reference && !has_reference)
    throw FieldError(std::string(model->label) + " needs a reference motion video. Attach a 5-15 second clip.");
  if (has_reference && !model->takes_reference)
    throw FieldError(std::string(model->label) +
                     " does not take a reference video. Remove the clip or pick another model.");
}

}  // namespace

bool is_lip_sync_model(const std::string& model_id) {
  const Model* model = find_model(model_id);
  return model != nullptr && model->mode == ModelMode::lip_sync;
}

std::optional<std::size_t> base64_data_url_size(std::string_view url, std::string_view type_prefix) {
  constexpr std::string_view scheme = "data:";
  constexpr std::string_view marker = ";base64,";
  if (url.substr(0, scheme.size()) != scheme) return std::nullopt;
  url.remove_prefix(scheme.size());
  if (url.substr(0, type_prefix.size()) != type_prefix) return std::nullopt;
  const auto at = url.find(marker);
  if (at == std::string_view::npos || at == type_prefix.size()) return std::nullopt;
  return base64_decoded_size(url.substr(at + marker.size()));
}

TalkingVideoRequest parse_talking_video_request(const nlohmann::json& body) {
  TalkingVideoRequest request;
  check_portrait(body);
  request.has_reference_video = check_reference(body);
  request.model_id = trim(required_string(body, "modelId"));
  if (request.model_id.empty()) throw FieldError("Field \"modelId\" is empty");
  const Model* model = find_model(request.model_id);
  check_model_reference(model, request.has_reference_video);
  request.script = check_script(body, model, request.has_reference_video);
  require_one_of(body, "aspectRatio", {"16:9", "9:16", "1:1"});
  require_one_of(body, "styleTheme", {"natural", "cinematic", "broadcast", "podcast", "cyberpunk", "editorial"});
  require_one_of(body, "motionIntensity", {"subtle", "natural", "expressive"});
  check_duration(body);
  request.translate_first = required_bool(body, "translateFirst");
  request.source_lang = required_string(body, "sourceLang");
  request.target_lang = required_string(body, "targetLang");
  request.cloned_voice = optional_string(body, "voiceId");
  request.voice.cartesia_voice = optional_string(body, "cartesiaVoiceId");
  request.voice.language = request.source_lang;  // the script is spoken as written
  return request;
}

SpeechTask speech_task(const TalkingVideoRequest& request) { return {request.script, choose_voice(request.voice)}; }

nlohmann::json talking_video_reply(const TalkingVideoRequest& request, const Speech& speech) {
  nlohmann::json reply = {{"mode", "studio-preview"},
                          {"model", request.model_id},
                          {"sourceText", request.script},
                          {"spokenText", request.script},
                          {"voiceProvider", kLocalVoiceProvider},
                          {"usedReferenceVideo", false}};
  if (request.translate_first && request.source_lang != request.target_lang)
    reply["warning"] = untranslated_warning(request.target_lang);
  put_speech(reply, speech);
  return reply;
}

}  // namespace nuvora
