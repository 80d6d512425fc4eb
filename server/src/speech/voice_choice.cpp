#include "speech/voice_choice.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace nuvora {
namespace {

using Pair = std::pair<std::string_view, std::string_view>;

// The studio's spoken languages (by label) and the espeak-ng voice for each.
constexpr std::array<Pair, 10> kLanguages = {{{"English", "en-us"},
                                              {"Spanish", "es"},
                                              {"French", "fr"},
                                              {"German", "de"},
                                              {"Portuguese", "pt-br"},
                                              {"Italian", "it"},
                                              {"Japanese", "ja"},
                                              {"Mandarin", "cmn"},
                                              {"Arabic", "ar"},
                                              {"Hindi", "hi"}}};

// Accent words for which espeak-ng has an English dialect; other accents keep American English,
// because reading English text with another language's rules is barely intelligible.
constexpr std::array<Pair, 7> kEnglishAccents = {{{"american", "en-us"},
                                                  {"canadian", "en-us"},
                                                  {"british", "en-gb"},
                                                  {"english", "en-gb"},
                                                  {"london", "en-gb"},
                                                  {"scottish", "en-gb-scotland"},
                                                  {"caribbean", "en-029"}}};

// Catalogue voices of each gender (Cartesia and ElevenLabs ids of the studio's regional voices).
constexpr std::array<std::string_view, 21> kMaleVoices = {"47c38ca4-5f35-497b-b1a3-415245fb35e1",
                                                          "cc71692b-f326-499b-8f8f-90a415b4d3fb",
                                                          "8f1e9d27-96ff-405e-9213-7432a784ac0b",
                                                          "2fc4f1ec-bfd0-46f1-8e6d-d4279eaaf838",
                                                          "f9f9f472-6247-4403-9abe-616f7c407c63",
                                                          "57a3a9e0-a91c-4c94-a2bb-e6cbab3ae649",
                                                          "ef191366-f52f-447a-a398-ed8c0f2943a1",
                                                          "5ee9feff-1265-424a-9d7f-8e4d431a12c7",
                                                          "a825d201-a75b-4b03-8edb-3bf4471008cf",
                                                          "12e85709-099c-480a-ba3e-875c41a9611a",
                                                          "pNInz6obpgDQGcFmaJgB",
                                                          "iP95p4xoKVk53GoZ742B",
                                                          "nPczCjzI2devNBz1zQrb",
                                                          "cjVigY5qzO86Huf0OWal",
                                                          "bIHbv24MWmeRgasZH58o",
                                                          "pqHfZKP75CvOlQylNhV4",
                                                          "CaroURy2Tqx0hGMqPyp8",
                                                          "JBFqnCBsd6RMkjVDRZzb",
                                                          "onwK4e9ZLuTAKqWW03F9",
                                                          "N2lVS1w4EtoT3dr4eOWO",
                                                          "IKne3meq5aSn9XLyUdCD"};
constexpr std::array<std::string_view, 20> kFemaleVoices = {"db6b0ed5-d5d3-463d-ae85-518a07d3c2b4",
                                                            "33d406dd-ff6f-4be7-a7f5-8b1ba183b3e4",
                                                            "d1d9c946-7cfc-4378-85a4-07d09827cb7e",
                                                            "391f4c0a-f1a8-4c21-9aa2-7a07f0a4b0dc",
                                                            "7c58f4a4-a72c-42fa-a503-41b9408820f3",
                                                            "b4b8e2af-6139-466e-a93a-30c20d2e1fc5",
                                                            "62ae83ad-4f6a-430b-af41-a9bede9286ca",
                                                            "7348f896-8516-4382-9c8f-ad2aee1ffedc",
                                                            "e6b71342-48f1-4c70-a13a-d197b176ff24",
                                                            "64a941ac-07ac-462c-a81c-008e353dd83e",
                                                            "EXAVITQu4vr4xnSDxMaL",
                                                            "cgSgspJ2msm6clMCkdW9",
                                                            "oWAxZDx7w5VEj9dCyTzz",
                                                            "FGY2WhTYpPnrIDTdsKH5",
                                                            "XrExE9yKIg1WjnnlVkGX",
                                                            "jBpfuIE2acCO8z3wKNLl",
                                                            "Xb7hH8MSUJpSbSDYk0k2",
                                                            "pFZP5JQG7iQjIQuC4Bku",
                                                            "ThT5KcBeYPX3keUQqHPh",
                                                            "z9fAnlkpzviPz146aGWa"};

template <std::size_t N>
std::optional<std::string_view> lookup(const std::array<Pair, N>& table, std::string_view key) {
  for (const auto& [name, value] : table) {
    if (name == key) return value;
  }
  return std::nullopt;
}

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& ids, const std::optional<std::string>& id) {
  return id && std::find(ids.begin(), ids.end(), *id) != ids.end();
}

std::optional<Gender> catalogue_gender(const std::optional<std::string>& id) {
  if (contains(kMaleVoices, id)) return Gender::male;
  if (contains(kFemaleVoices, id)) return Gender::female;
  return std::nullopt;
}

}  // namespace

std::optional<Gender> parse_gender(const std::string& text) {
  if (text == "female") return Gender::female;
  if (text == "male") return Gender::male;
  return std::nullopt;
}

Gender choose_gender(const VoiceRequest& request) {
  if (request.gender) return *request.gender;
  if (auto g = catalogue_gender(request.cartesia_voice)) return *g;
  if (auto g = catalogue_gender(request.eleven_voice)) return *g;
  return Gender::female;
}

std::string choose_language(const VoiceRequest& request) {
  const auto language = request.language ? lookup(kLanguages, *request.language) : std::nullopt;
  if (language && *language != "en-us") return std::string(*language);
  if (request.accent) {
    std::string accent = *request.accent;
    std::transform(accent.begin(), accent.end(), accent.begin(), [](unsigned char c) { return std::tolower(c); });
    if (auto dialect = lookup(kEnglishAccents, accent)) return std::string(*dialect);
  }
  return "en-us";
}

std::string choose_voice(const VoiceRequest& request) {
  return choose_language(request) + (choose_gender(request) == Gender::female ? "+f3" : "+m3");
}

}  // namespace nuvora
