#include "api/talking_video_api.h"

#include <gtest/gtest.h>

#include "text/json_fields.h"

namespace nuvora {
namespace {

using nlohmann::json;

json valid_request() {
  return {{"imageDataUrl", "data:image/png;base64,iVBORw0KGgo="},
          {"scriptText", "  Welcome to Nuvora!  "},
          {"modelId", "fal-ai/bytedance/omnihuman/v1.5"},
          {"aspectRatio", "16:9"},
          {"styleTheme", "natural"},
          {"motionIntensity", "natural"},
          {"durationSec", 5},
          {"translateFirst", false},
          {"sourceLang", "English"},
          {"targetLang", "Spanish"},
          {"cartesiaVoiceId", "47c38ca4-5f35-497b-b1a3-415245fb35e1"}};
}

json with(json body, const std::string& key, json value) {
  if (value.is_discarded()) {
    body.erase(key);
  } else {
    body[key] = std::move(value);
  }
  return body;
}

const json kRemove = json(json::value_t::discarded);
const std::string kVideo = "data:video/mp4;base64,AAAAIGZ0eXBpc29t";

std::string failure_of(const json& body) {
  try {
    parse_talking_video_request(body);
  } catch (const FieldError& error) {
    return error.what();
  }
  return "(accepted)";
}

TEST(TalkingVideoRequest, AcceptsWhatTheStudioSends) {
  const auto request = parse_talking_video_request(valid_request());
  EXPECT_EQ(request.script, "Welcome to Nuvora!");
  EXPECT_FALSE(request.has_reference_video);
  EXPECT_EQ(speech_task(request).voice, "en-us+m3");
  const std::vector<json> also_fine = {
      with(with(valid_request(), "modelId", "kling/v4/reference-to-video"), "referenceVideoDataUrl", kVideo),
      with(valid_request(), "modelId", "some/future-model"),  // unknown models still get the local preview
      with(valid_request(), "referenceVideoDataUrl", ""),     // empty counts as absent
      with(valid_request(), "durationSec", 10.0),
      with(with(valid_request(), "modelId", "alibaba/wan-3.0/image-to-video"), "scriptText", std::string(500, 'a')),
      // A lip-sync model with a reference clip is in motion mode: 500 characters.
      with(with(with(valid_request(), "modelId", "fal-ai/kling-video/ai-avatar/v2/pro"), "referenceVideoDataUrl",
                kVideo),
           "scriptText", std::string(500, 'a')),
  };
  for (const auto& body : also_fine) EXPECT_EQ(failure_of(body), "(accepted)") << body.dump();
}

TEST(TalkingVideoRequest, NamesEachProblem) {
  const std::vector<std::pair<json, std::string>> cases = {
      {with(valid_request(), "imageDataUrl", kRemove), "Missing field \"imageDataUrl\""},
      {with(valid_request(), "imageDataUrl", "https://example.invalid/a.png"),
       "The portrait is not a picture the studio server can read."},
      {with(valid_request(), "imageDataUrl", "data:image/png;base64,"),
       "The portrait is not a picture the studio server can read."},
      {with(valid_request(), "imageDataUrl", "data:image/png;base64,@@@@"),
       "The portrait is not a picture the studio server can read."},
      {with(valid_request(), "imageDataUrl", kVideo), "The portrait is not a picture the studio server can read."},
      {with(valid_request(), "scriptText", "   "), "The script is empty."},
      {with(valid_request(), "scriptText", std::string(361, 'a')), "longer than 360"},
      {with(with(valid_request(), "modelId", "bytedance/seedance-2.5/image-to-video"), "scriptText",
            std::string(501, 'a')),
       "longer than 500"},
      {with(valid_request(), "modelId", ""), "\"modelId\" is empty"},
      {with(valid_request(), "modelId", "kling/v4/reference-to-video"), "needs a reference motion video"},
      {with(valid_request(), "referenceVideoDataUrl", kVideo), "OmniHuman v1.5 does not take a reference video"},
      {with(with(valid_request(), "modelId", "kling/v4/reference-to-video"), "referenceVideoDataUrl",
            "data:image/png;base64,AAAA"),
       "The reference motion clip is not a video"},
      {with(valid_request(), "aspectRatio", "4:3"), "\"aspectRatio\" must be one of 16:9, 9:16, 1:1"},
      {with(valid_request(), "styleTheme", "vapor"), "\"styleTheme\" must be one of"},
      {with(valid_request(), "motionIntensity", kRemove), "Missing field \"motionIntensity\""},
      {with(valid_request(), "durationSec", 7), "\"durationSec\" must be 5 or 10"},
      {with(valid_request(), "durationSec", "5"), "\"durationSec\" must be a number"},
      {with(valid_request(), "translateFirst", "no"), "\"translateFirst\" must be true or false"},
      {with(valid_request(), "sourceLang", kRemove), "Missing field \"sourceLang\""},
      {with(valid_request(), "voiceId", 12), "\"voiceId\" must be a string"},
  };
  for (const auto& [body, reason] : cases) {
    EXPECT_NE(failure_of(body).find(reason), std::string::npos) << reason << " <- " << failure_of(body);
  }
}

TEST(TalkingVideoRequest, ReferenceClipsUpTo18MegabytesPass) {
  const auto clip_of = [](std::size_t bytes) {
    // base64 of `bytes` zero bytes (bytes divisible by 3)
    return "data:video/webm;base64," + std::string(bytes / 3 * 4, 'A');
  };
  const auto body_with = [&](std::size_t bytes) {
    return with(with(valid_request(), "modelId", "kling/v4/reference-to-video"), "referenceVideoDataUrl",
                clip_of(bytes));
  };
  EXPECT_EQ(failure_of(body_with(kMaxReferenceVideoBytes - 2)), "(accepted)");
  EXPECT_NE(failure_of(body_with(kMaxReferenceVideoBytes + 3)).find("larger than 18 MB"), std::string::npos);
}

TEST(TalkingVideoReply, IsAStudioPreviewWithSpeechAndNoVideo) {
  auto body = with(valid_request(), "translateFirst", true);
  const auto request = parse_talking_video_request(body);
  const auto reply = talking_video_reply(request, Speech{{5, 6}, 22050});
  EXPECT_EQ(reply["mode"], "studio-preview");
  EXPECT_FALSE(reply.contains("videoUrl"));
  EXPECT_EQ(reply["spokenText"], "Welcome to Nuvora!");
  EXPECT_EQ(reply["sourceText"], "Welcome to Nuvora!");
  EXPECT_EQ(reply["voiceProvider"], kLocalVoiceProvider);
  EXPECT_EQ(reply["audioMimeType"], "audio/wav");
  EXPECT_TRUE(reply.contains("warning"));  // translation was asked for, and is not made here
  const auto plain = talking_video_reply(parse_talking_video_request(valid_request()), Speech{{5}, 22050});
  EXPECT_FALSE(plain.contains("warning"));
}

}  // namespace
}  // namespace nuvora
