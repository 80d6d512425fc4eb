#pragma once
// Which espeak-ng voice speaks a request: the language of the text, an English accent where espeak
// has one, and a female or male variant from the request's gender or, failing that, from the
// catalogue voice it names.
#include <optional>
#include <string>

namespace nuvora {

enum class Gender { female, male };

struct VoiceRequest {
  std::optional<Gender> gender;
  std::optional<std::string> accent;          // accentSearch, e.g. "canadian"
  std::optional<std::string> cartesia_voice;  // cartesiaVoiceId
  std::optional<std::string> eleven_voice;    // elevenVoiceId
  std::optional<std::string> language;        // a SpokenLanguage label such as "Spanish"
};

// "female" / "male"; nothing for any other text.
std::optional<Gender> parse_gender(const std::string& text);

// The request's gender, else the gender of the catalogue voice it names, else female (the studio's
// default voice).
Gender choose_gender(const VoiceRequest& request);

// An espeak-ng language voice: the SpokenLanguage's, or for English the accent's dialect.
std::string choose_language(const VoiceRequest& request);

// The full espeak-ng voice name, e.g. "en-us+f3".
std::string choose_voice(const VoiceRequest& request);

}  // namespace nuvora
