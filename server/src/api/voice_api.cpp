/*
 * Turns the JSON body of a preview or translate request into a checked struct, derives from that
 * struct the text and voice to synthesise, and packs the finished samples into a JSON reply.
 * Parsing comes first and is where FieldError is thrown, so the later steps take the struct as it
 * is. No text is translated here: a translate reply carries the input text as its own translation,
 * with a warning when a real one was wanted.
 */
#include "api/voice_api.h"

#include "speech/wav.h"
#include "text/base64.h"
#include "text/json_fields.h"

namespace nuvora {
namespace {

// Trimming comes before both checks, so a text of blanks counts as empty and outer blanks do not
// use up the limit. The limit counts characters, not bytes, and a text of exactly max_chars
// passes.
std::string spoken_text(const nlohmann::json& body, std::size_t max_chars) {
  std::string text = trim(required_string(body, "text"));
  if (text.empty()) throw FieldError("Field \"text\" is empty");
  if (utf8_length(text) > max_chars)
    throw FieldError("Field \"text\" is longer than " + std::to_string(max_chars) + " characters");
  return text;
}

// An absent gender stays nullopt and leaves the choice to choose_voice, while a gender that is
// present but unknown is refused rather than ignored.
std::optional<Gender> gender_field(const nlohmann::json& body) {
  const auto text = optional_string(body, "gender");
  if (!text) return std::nullopt;
  const auto gender = parse_gender(*text);
  if (!gender) throw FieldError("Field \"gender\" must be \"female\" or \"male\"");
  return gender;
}

std::string language_field(const nlohmann::json& body, const char* name) {
  return optional_string(body, name).value_or("English");
}

}  // namespace

PreviewRequest parse_preview_request(const nlohmann::json& body) {
  PreviewRequest request;
  request.text = spoken_text(body, kMaxPreviewChars);
  request.voice.gender = gender_field(body);
  request.voice.accent = optional_string(body, "accentSearch");
  request.voice.cartesia_voice = optional_string(body, "cartesiaVoiceId");
  request.voice.eleven_voice = optional_string(body, "elevenVoiceId");
  request.cloned_voice = optional_string(body, "voiceId");
  return request;
}

TranslateRequest parse_translate_request(const nlohmann::json& body) {
  TranslateRequest request;
  request.text = spoken_text(body, kMaxSpeechChars);
  // Both languages default to English, so a body that names neither has equal languages and asks
  // for no translation.
  request.source_lang = language_field(body, "sourceLang");
  request.target_lang = language_field(body, "targetLang");
  request.skip_translation = optional_bool(body, "skipTranslation", false);
  request.speak = optional_bool(body, "speak", true);
  request.voice.gender = gender_field(body);
  request.voice.cartesia_voice = optional_string(body, "cartesiaVoiceId");
  request.cloned_voice = optional_string(body, "voiceId");
  // Untranslated text is still in the source language, so that language's voice reads it.
  request.voice.language = request.source_lang;
  return request;
}

bool translation_wanted(const TranslateRequest& request) {
  // The language names are compared exactly as sent, with no folding of case or short codes.
  return !request.skip_translation && request.source_lang != request.target_lang;
}

// Only the text and the VoiceRequest decide the task; cloned_voice stays in the request and has no
// influence here.
SpeechTask speech_task(const PreviewRequest& request) { return {request.text, choose_voice(request.voice)}; }
SpeechTask speech_task(const TranslateRequest& request) { return {request.text, choose_voice(request.voice)}; }

void put_speech(nlohmann::json& reply, const Speech& speech) {
  // Wrapping the samples as WAV before encoding makes the decoded string a complete file that
  // carries its own sample rate.
  reply["audioBase64"] = base64_encode(encode_wav(speech.samples, speech.sample_rate));
  reply["audioMimeType"] = "audio/wav";
}

nlohmann::json preview_reply(const Speech& speech, const std::string& voice) {
  nlohmann::json reply = {{"provider", kLocalVoiceProvider}, {"voice", voice}};
  put_speech(reply, speech);
  return reply;
}

std::string untranslated_warning(const std::string& target_lang) {
  return "Translation to " + target_lang +
         " needs a translation service: set openai.api_key or gemini.api_key in ~/.config/nuvora/server.conf"
         " (nuvora-server --check-config shows what is set). The text is spoken untranslated.";
}

nlohmann::json translate_reply(const TranslateRequest& request, const Speech* speech, long latency_ms) {
  nlohmann::json reply = {{"sourceText", request.text},
                          {"translatedText", request.text},
                          {"sourceLang", request.source_lang},
                          {"targetLang", request.target_lang},
                          {"provider", kLocalTextProvider},
                          {"voiceProvider", kLocalVoiceProvider},
                          {"latencyMs", latency_ms}};
  if (translation_wanted(request)) reply["warning"] = untranslated_warning(request.target_lang);
  // Without speech both audio fields are absent, not empty.
  if (speech != nullptr) put_speech(reply, *speech);
  return reply;
}

}  // namespace nuvora
