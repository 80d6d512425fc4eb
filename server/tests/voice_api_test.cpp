#include "api/voice_api.h"

#include <gtest/gtest.h>

#include "text/json_fields.h"

namespace nuvora {
namespace {

using nlohmann::json;

std::string failure_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const FieldError& error) {
    return error.what();
  }
  return "(accepted)";
}

TEST(VoicePreviewRequest, ReadsTheVoiceFields) {
  const auto request = parse_preview_request(json{{"text", "  Hey there!  "},
                                                  {"gender", "male"},
                                                  {"accentSearch", "canadian"},
                                                  {"cartesiaVoiceId", "c"},
                                                  {"elevenVoiceId", "e"},
                                                  {"voiceId", ""}});
  EXPECT_EQ(request.text, "Hey there!");
  EXPECT_EQ(request.voice.gender, Gender::male);
  EXPECT_EQ(request.voice.accent, "canadian");
  EXPECT_EQ(speech_task(request).voice, "en-us+m3");
}

TEST(VoicePreviewRequest, RefusesMissingOrWrongFields) {
  const std::vector<std::pair<json, std::string>> cases = {
      {json::object(), "Missing field \"text\""},
      {{{"text", 5}}, "\"text\" must be a string"},
      {{{"text", "   "}}, "\"text\" is empty"},
      {{{"text", std::string(kMaxPreviewChars + 1, 'a')}}, "longer than 500"},
      {{{"text", "hi"}, {"gender", "robot"}}, "\"gender\" must be \"female\" or \"male\""},
      {{{"text", "hi"}, {"accentSearch", true}}, "\"accentSearch\" must be a string"},
      {{{"text", "hi"}, {"voiceId", 3}}, "\"voiceId\" must be a string"},
  };
  for (const auto& [body, reason] : cases) {
    EXPECT_NE(failure_of([&] { parse_preview_request(body); }).find(reason), std::string::npos) << body.dump();
  }
  EXPECT_EQ(failure_of([] { parse_preview_request({{"text", std::string(kMaxPreviewChars, 'a')}}); }), "(accepted)");
}

TEST(TranslateRequest, SpeaksTheTextAsGivenAndSaysWhenATranslationWasWanted) {
  struct Case {
    json body;
    bool warns;
    std::string voice;
  };
  const std::vector<Case> cases = {
      {{{"text", "Hello"}, {"sourceLang", "English"}, {"targetLang", "English"}, {"skipTranslation", true}},
       false,
       "en-us+f3"},
      {{{"text", "Hello"}, {"sourceLang", "English"}, {"targetLang", "Spanish"}, {"skipTranslation", true}},
       false,
       "en-us+f3"},
      {{{"text", "Hello"}, {"sourceLang", "English"}, {"targetLang", "Spanish"}, {"skipTranslation", false}},
       true,
       "en-us+f3"},
      {{{"text", "Hola"}, {"sourceLang", "Spanish"}, {"targetLang", "Spanish"}, {"skipTranslation", false}},
       false,
       "es+f3"},
      {{{"text", "Hi"}, {"cartesiaVoiceId", "47c38ca4-5f35-497b-b1a3-415245fb35e1"}, {"skipTranslation", true}},
       false,
       "en-us+m3"},
  };
  const Speech speech{{0, 100, -100}, 22050};
  for (const auto& c : cases) {
    const auto request = parse_translate_request(c.body);
    EXPECT_EQ(speech_task(request).voice, c.voice) << c.body.dump();
    const auto reply = translate_reply(request, &speech, 12);
    EXPECT_EQ(reply["translatedText"], c.body["text"]);
    EXPECT_EQ(reply["sourceText"], c.body["text"]);
    EXPECT_EQ(reply["provider"], kLocalTextProvider);
    EXPECT_EQ(reply["voiceProvider"], kLocalVoiceProvider);
    EXPECT_EQ(reply["latencyMs"], 12);
    EXPECT_EQ(reply["audioMimeType"], "audio/wav");
    EXPECT_EQ(reply.contains("warning"), c.warns) << c.body.dump();
  }
}

TEST(TranslateRequest, WithoutSpeakingThereIsNoAudio) {
  const auto request = parse_translate_request({{"text", "Hi"}, {"speak", false}});
  EXPECT_FALSE(request.speak);
  const auto reply = translate_reply(request, nullptr, 0);
  EXPECT_FALSE(reply.contains("audioBase64"));
  EXPECT_EQ(reply["sourceLang"], "English");
}

TEST(TranslateRequest, RefusesWrongTypes) {
  const std::vector<std::pair<json, std::string>> cases = {
      {{{"text", "Hi"}, {"skipTranslation", "yes"}}, "\"skipTranslation\" must be true or false"},
      {{{"text", "Hi"}, {"speak", 1}}, "\"speak\" must be true or false"},
      {{{"text", "Hi"}, {"sourceLang", 1}}, "\"sourceLang\" must be a string"},
      {{{"text", std::string(kMaxSpeechChars + 1, 'a')}}, "longer than 1000"},
  };
  for (const auto& [body, reason] : cases) {
    EXPECT_NE(failure_of([&] { parse_translate_request(body); }).find(reason), std::string::npos) << body.dump();
  }
}

TEST(SpeechReply, CarriesTheWavAsBase64) {
  const auto reply = preview_reply(Speech{{1, 2}, 22050}, "en-us+f3");
  // 44-byte header + 4 bytes of samples = 48 bytes = 64 base64 characters, starting with "RIFF".
  EXPECT_EQ(reply["audioBase64"].get<std::string>().size(), 64u);
  EXPECT_EQ(reply["audioBase64"].get<std::string>().substr(0, 8), "UklGRigA");
  EXPECT_EQ(reply["provider"], kLocalVoiceProvider);
}

}  // namespace
}  // namespace nuvora
