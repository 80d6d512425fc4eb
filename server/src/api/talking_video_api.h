#pragma once
// The talking-video request as the studio sends it, checked field by field, and the studio-preview
// reply: speech and texts, no cloud video, so that the interface renders its local clip.
#include <nlohmann/json.hpp>
#include <string>

#include "api/voice_api.h"

namespace nuvora {

inline constexpr std::size_t kMaxReferenceVideoBytes = 18 * 1024 * 1024;
inline constexpr std::size_t kMaxLipSyncChars = 360;
inline constexpr std::size_t kMaxMotionChars = 500;

struct TalkingVideoRequest {
  std::string script;
  std::string model_id;
  std::string source_lang;
  std::string target_lang;
  bool translate_first = false;
  bool has_reference_video = false;
  VoiceRequest voice;
  std::optional<std::string> cloned_voice;
};

TalkingVideoRequest parse_talking_video_request(const nlohmann::json& body);

SpeechTask speech_task(const TalkingVideoRequest& request);
nlohmann::json talking_video_reply(const TalkingVideoRequest& request, const Speech& speech);

// True for the catalogue's lip-sync models (speech drives the face); motion models take a prompt.
bool is_lip_sync_model(const std::string& model_id);

// "data:<type prefix>...;base64,<data>" with well-formed data; returns the decoded size.
std::optional<std::size_t> base64_data_url_size(std::string_view url, std::string_view type_prefix);

}  // namespace nuvora
