#pragma once
// The local voice endpoints: what a preview or translate-and-speak request asks for and the reply
// built from the speech. Parsing throws FieldError with the user-facing reason.
#include <nlohmann/json.hpp>
#include <string>

#include "speech/speech_engine.h"
#include "speech/voice_choice.h"

namespace nuvora {

inline constexpr const char* kLocalVoiceProvider = "espeak-ng";
inline constexpr const char* kLocalTextProvider = "nuvora-local";
inline constexpr std::size_t kMaxPreviewChars = 500;
inline constexpr std::size_t kMaxSpeechChars = 1000;

struct SpeechTask {
  std::string text;   // what is spoken
  std::string voice;  // espeak-ng voice name
};

struct PreviewRequest {
  std::string text;
  VoiceRequest voice;
  std::optional<std::string> cloned_voice;  // voiceId: a voice registered through this server
};
PreviewRequest parse_preview_request(const nlohmann::json& body);

struct TranslateRequest {
  std::string text;
  std::string source_lang = "English";
  std::string target_lang = "English";
  bool skip_translation = false;
  bool speak = true;
  VoiceRequest voice;
  std::optional<std::string> cloned_voice;
};
TranslateRequest parse_translate_request(const nlohmann::json& body);

// True when the caller wanted a translation this server cannot make.
bool translation_wanted(const TranslateRequest& request);

SpeechTask speech_task(const PreviewRequest& request);
SpeechTask speech_task(const TranslateRequest& request);

// Adds "audioBase64" and "audioMimeType" ("audio/wav") for the speech.
void put_speech(nlohmann::json& reply, const Speech& speech);

nlohmann::json preview_reply(const Speech& speech, const std::string& voice);
// `speech` is null when the request asked not to speak.
nlohmann::json translate_reply(const TranslateRequest& request, const Speech* speech, long latency_ms);

// The warning of a reply whose text stays in its own language.
std::string untranslated_warning(const std::string& target_lang);

}  // namespace nuvora
