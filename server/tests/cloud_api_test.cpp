// The vendor endpoints against a loopback stand-in of every vendor: what the server sends (method,
// path, the key in the vendor's header and nowhere else, body), what it makes of recorded-shape
// replies, and how upstream failures reach the studio.
#include <gtest/gtest.h>

#include <future>

#include "support/clients.h"
#include "support/test_server.h"
#include "support/vendor_stand_in.h"
#include "text/base64.h"
#include "vendors/cloud_services.h"

namespace nuvora::test {
namespace {

using nlohmann::json;

// Every key holds the same marker, so a search for it finds any that leaked.
const std::map<std::string, std::string> kKeys = {
    {"decart.api_key", "decart-stand-in-key-3f9a"},     {"fal.key", "fal-stand-in-key-77c1"},
    {"simli.api_key", "simli-stand-in-key-a0d2"},       {"elevenlabs.api_key", "eleven-stand-in-key-5b8e"},
    {"cartesia.api_key", "cartesia-stand-in-key-91f0"}, {"openai.api_key", "openai-stand-in-key-c4e6"},
    {"gemini.api_key", "gemini-stand-in-key-08ab"},
};
constexpr const char* kMarker = "stand-in-key";

const std::string kPortrait = "data:image/png;base64,iVBORw0KGgo=";

std::string b64(const std::string& bytes) {
  return base64_encode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

StandInReply json_reply(const json& body, unsigned status = 200) { return {status, "application/json", body.dump()}; }

// Recorded-shape answers of each vendor, by method and path.
StandInReply vendor_answer(const SeenRequest& r) {
  const auto starts = [&](const std::string& prefix) { return r.target.rfind(prefix, 0) == 0; };
  if (starts("/v1/client/tokens"))
    return json_reply({{"apiKey", "ek_client_123"}, {"expiresAt", "2026-12-30T12:10:00Z"}});
  if (starts("/tokens/")) return json_reply("fal-temporary-token");
  if (starts("/fal-ai/any-llm/vision")) return json_reply({{"output", "  A woman with short dark hair.  "}});
  if (starts("/fal-ai/nano-banana/edit"))
    return json_reply({{"images", {{{"url", "https://v3.fal.media/anchor.jpg"}}}}});
  if (starts("/compose/token")) return json_reply({{"session_token", "simli-session-token"}});
  if (starts("/compose/ice"))
    return json_reply(json::array({{{"urls", "turn:turn.example"}, {"username", "u"}, {"credential", "c"}}}));
  if (starts("/v1/text-to-speech/")) return {200, "audio/mpeg", "ID3 eleven speech"};
  if (starts("/tts/bytes")) return {200, "audio/wav", "RIFF cartesia speech"};
  if (starts("/v1/audio/speech")) return {200, "audio/mpeg", "ID3 openai speech"};
  if (starts("/v1/chat/completions"))
    return json_reply({{"choices", {{{"message", {{"content", "Hola desde el estudio"}}}}}}});
  if (starts("/v1beta/models/"))
    return json_reply({{"candidates", {{{"content", {{"parts", {{{"text", "Hallo aus dem Studio"}}}}}}}}}});
  if (starts("/v1/speech-to-speech/")) return {200, "audio/mpeg", "ID3 converted speech"};
  if (starts("/v1/voices/add")) return json_reply({{"voice_id", "cloned-voice-1"}});
  return json_reply({{"detail", "no such stand-in path " + r.target}}, 404);
}

VendorSettings settings_for(const std::string& base, const std::map<std::string, std::string>& keys = kKeys) {
  VendorSettings settings;
  for (const auto& [key, value] : keys) settings.set(key, value);
  for (const char* url : {"decart.base_url", "fal.queue_url", "fal.run_url", "fal.rest_url", "simli.base_url",
                          "elevenlabs.base_url", "cartesia.base_url", "openai.base_url", "gemini.base_url"})
    settings.set(url, base);
  settings.set("simli.face_id", "face-from-config");
  settings.set("personalive.url", "https://gpu.example.net:8443//");
  settings.set("seed_vc.url", "https://seed-vc.example.net");
  settings.set("fal.live_model", "fal-ai/flux/realtime");
  settings.set("limits.vendor_time_limit", "1");
  settings.set("fal.poll_interval", "1");
  settings.set("fal.video_time_limit", "3");
  return settings;
}

class CloudApi : public ::testing::Test {
 protected:
  void SetUp() override { start(settings_for(vendor.url())); }
  void start(VendorSettings settings) {
    auto options = TestServer::defaults();
    options.vendors = std::move(settings);
    server.reset();
    server = std::make_unique<TestServer>(options);
  }
  void TearDown() override {
    // No key reaches the request log, whatever the test did.
    for (const auto& line : server->log_lines()) EXPECT_EQ(line.find(kMarker), std::string::npos) << line;
  }
  HttpResult post(const std::string& path, const json& body) {
    return post_json(server->port(), path, body, server->bearer());
  }
  // Checks that a reply carries no key, then returns it.
  HttpResult checked(HttpResult reply) {
    EXPECT_EQ(reply.body.find(kMarker), std::string::npos) << reply.body;
    return reply;
  }

  VendorStandIn vendor{vendor_answer};
  std::unique_ptr<TestServer> server;
};

TEST_F(CloudApi, EveryConfiguredServiceTurnsItsFlagOn) {
  const auto reply = http_call(server->port(), {"GET", "/api/session", {}, ""});
  const json expected = {{"decart", true},     {"openai", true},
                         {"gemini", true},     {"cartesia", true},
                         {"elevenlabs", true}, {"fal", true},
                         {"simli", true},      {"personalive", true},
                         {"seedVc", true},     {"falLiveModel", "fal-ai/flux/realtime"}};
  EXPECT_EQ(checked(reply).json()["providers"], expected);

  // Each flag follows its own setting only.
  for (const auto& [key, value] : kKeys) {
    start(settings_for(vendor.url(), {{key, value}}));
    const auto providers = http_call(server->port(), {"GET", "/api/session", {}, ""}).json()["providers"];
    int on = 0;
    for (const auto& [flag, set] : providers.items()) {
      if (set.is_boolean() && set.get<bool>()) ++on;
    }
    EXPECT_EQ(on, 3) << key;  // the key's own service plus the two worker addresses
  }
}

struct VendorCase {
  std::string name;
  std::string path;
  json body;
  std::string vendor_target;  // prefix of what the stand-in must see
  std::string key_header;
  std::string key_value;  // the header's whole value
  json expected;          // fields of our reply
};

TEST_F(CloudApi, EachEndpointSendsTheKeyOnlyInItsVendorsHeader) {
  const std::string eleven = kKeys.at("elevenlabs.api_key");
  const std::vector<VendorCase> cases = {
      {"decart token",
       "/api/decart/token",
       json::object(),
       "/v1/client/tokens",
       "x-api-key",
       kKeys.at("decart.api_key"),
       {{"apiKey", "ek_client_123"}, {"expiresAt", "2026-12-30T12:10:00Z"}}},
      {"fal realtime token",
       "/api/fal/realtime-token",
       {{"app", "fal-ai/flux-realtime/stream"}},
       "/tokens/",
       "authorization",
       "Key " + kKeys.at("fal.key"),
       {{"token", "fal-temporary-token"}}},
      {"describe avatar",
       "/api/fal/describe-avatar",
       {{"avatarImageDataUrl", kPortrait}},
       "/fal-ai/any-llm/vision",
       "authorization",
       "Key " + kKeys.at("fal.key"),
       {{"description", "A woman with short dark hair."}}},
      {"eden anchor",
       "/api/fal/eden-anchor",
       {{"webcamFrameDataUrl", kPortrait}, {"avatarImageDataUrl", kPortrait}, {"backgroundPrompt", " a beach "}},
       "/fal-ai/nano-banana/edit",
       "authorization",
       "Key " + kKeys.at("fal.key"),
       {{"anchorImageUrl", "https://v3.fal.media/anchor.jpg"}}},
      {"simli token",
       "/api/simli/token",
       json::object(),
       "/compose/token",
       "x-simli-api-key",
       kKeys.at("simli.api_key"),
       {{"sessionToken", "simli-session-token"},
        {"iceServers", json::array({{{"urls", "turn:turn.example"}, {"username", "u"}, {"credential", "c"}}})}}},
      {"preview, ElevenLabs voice",
       "/api/voices/preview",
       {{"text", "Hello there"}, {"elevenVoiceId", "pNInz6obpgDQGcFmaJgB"}},
       "/v1/text-to-speech/pNInz6obpgDQGcFmaJgB",
       "xi-api-key",
       eleven,
       {{"provider", "elevenlabs"}, {"audioMimeType", "audio/mpeg"}, {"audioBase64", b64("ID3 eleven speech")}}},
      {"preview, Cartesia voice",
       "/api/voices/preview",
       {{"text", "Hello there"}, {"cartesiaVoiceId", "db6b0ed5-d5d3-463d-ae85-518a07d3c2b4"}},
       "/tts/bytes",
       "authorization",
       "Bearer " + kKeys.at("cartesia.api_key"),
       {{"provider", "cartesia"}, {"audioMimeType", "audio/wav"}, {"audioBase64", b64("RIFF cartesia speech")}}},
      {"speech to speech",
       "/api/voice/speech-to-speech",
       {{"audioBase64", b64("RIFF phrase")}, {"audioMimeType", "audio/wav"}, {"voiceId", "cloned-voice-1"}},
       "/v1/speech-to-speech/cloned-voice-1",
       "xi-api-key",
       eleven,
       {{"audioBase64", b64("ID3 converted speech")}, {"audioMimeType", "audio/mpeg"}}},
      {"voice registration",
       "/api/voices/register",
       {{"name", "My voice"}, {"mimeType", "audio/wav"}, {"durationSec", 12}, {"audioBase64", b64("RIFF sample")}},
       "/v1/voices/add",
       "xi-api-key",
       eleven,
       {{"voiceId", "cloned-voice-1"}, {"elevenVoiceId", "cloned-voice-1"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = vendor.requests().size();
    const auto reply = checked(post(c.path, c.body));
    ASSERT_EQ(reply.status, 200u) << reply.body;
    const auto body = reply.json();
    for (const auto& [field, value] : c.expected.items()) EXPECT_EQ(body[field], value) << field;

    const auto seen = vendor.requests();
    ASSERT_GT(seen.size(), before);
    const auto& call = seen[before];
    EXPECT_EQ(call.method, "POST");
    EXPECT_EQ(call.target.rfind(c.vendor_target, 0), 0u) << call.target;
    EXPECT_EQ(call.header(c.key_header), c.key_value);
    // The key is in that header and nowhere else: not in the path, the body or another header, and
    // the studio's own access token never reaches a vendor.
    for (const auto& sent : std::vector(seen.begin() + static_cast<long>(before), seen.end())) {
      EXPECT_EQ(sent.target.find(kMarker), std::string::npos);
      EXPECT_EQ(sent.body.find(kMarker), std::string::npos);
      EXPECT_EQ(sent.body.find(server->token()), std::string::npos);
      for (const auto& [name, value] : sent.headers) {
        if (name != c.key_header) {
          EXPECT_EQ(value.find(kMarker), std::string::npos) << name;
        }
        EXPECT_EQ(value.find(server->token()), std::string::npos) << name;
      }
    }
  }
}

TEST_F(CloudApi, SpeechThatIsNotAudioIsRefusedWith502) {
  const struct {
    const char* name;
    const char* voice_field;
    const char* voice;
    StandInReply reply;
    const char* error;
  } cases[] = {
      {"an HTML error page with status 200",
       "elevenVoiceId",
       "voice-1",
       {200, "text/html", "<html>busy</html>"},
       "ElevenLabs sent text/html where audio was expected"},
      {"an empty JSON object",
       "elevenVoiceId",
       "voice-1",
       {200, "application/json", "{}"},
       "ElevenLabs sent JSON where audio was expected"},
      {"text labelled as MP3",
       "elevenVoiceId",
       "voice-1",
       {200, "audio/mpeg", "<!doctype html>"},
       "ElevenLabs's reply is not MP3 audio"},
      {"MP3 where WAV was asked for",
       "cartesiaVoiceId",
       "db6b0ed5-d5d3-463d-ae85-518a07d3c2b4",
       {200, "audio/wav", "ID3 not a wave"},
       "Cartesia's reply is not WAV audio"},
  };
  for (const auto& c : cases) {
    vendor.set_handler([&](const SeenRequest&) { return c.reply; });
    const auto reply = post("/api/voices/preview", {{"text", "Hello"}, {c.voice_field, c.voice}});
    EXPECT_EQ(reply.status, 502u) << c.name << ": " << reply.body;
    EXPECT_EQ(reply.json().value("error", ""), c.error) << c.name;
  }
  // Real audio still passes, named by its bytes rather than its label.
  vendor.set_handler([](const SeenRequest&) { return StandInReply{200, "application/octet-stream", "ID3 speech"}; });
  EXPECT_EQ(post("/api/voices/preview", {{"text", "Hello"}, {"elevenVoiceId", "voice-1"}}).status, 200u);
}

TEST_F(CloudApi, RequestBodiesFollowEachVendorsApi) {
  ASSERT_EQ(post("/api/fal/realtime-token", {{"app", "fal-ai/flux-realtime/stream"}}).status, 200u);
  EXPECT_EQ(json::parse(vendor.requests().back().body),
            (json{{"allowed_apps", {"flux-realtime"}}, {"token_expiration", 120}}));

  ASSERT_EQ(
      post("/api/voices/preview", {{"text", "Hello"}, {"cartesiaVoiceId", "db6b0ed5-d5d3-463d-ae85-518a07d3c2b4"}})
          .status,
      200u);
  const auto cartesia = vendor.requests().back();
  EXPECT_EQ(cartesia.header("cartesia-version"), "2025-04-16");
  const auto tts = json::parse(cartesia.body);
  EXPECT_EQ(tts["transcript"], "Hello");
  EXPECT_EQ(tts["voice"], (json{{"mode", "id"}, {"id", "db6b0ed5-d5d3-463d-ae85-518a07d3c2b4"}}));
  EXPECT_EQ(tts["output_format"]["container"], "wav");

  // Simli shows the configured face unless the studio names one.
  for (const auto& [body, face] : std::vector<std::pair<json, std::string>>{
           {json::object(), "face-from-config"}, {{{"faceId", "face-asked-for"}}, "face-asked-for"}}) {
    ASSERT_EQ(post("/api/simli/token", body).status, 200u);
    const auto seen = vendor.requests();
    const auto token =
        std::find_if(seen.rbegin(), seen.rend(), [](const SeenRequest& r) { return r.target == "/compose/token"; });
    ASSERT_NE(token, seen.rend());
    EXPECT_EQ(json::parse(token->body)["faceId"], face);
    EXPECT_EQ(seen.back().method + " " + seen.back().target, "GET /compose/ice");
  }

  // Speech-to-speech and cloning go as multipart forms with the audio as a file.
  ASSERT_EQ(
      post("/api/voice/speech-to-speech", {{"audioBase64", b64("RIFF phrase")}, {"audioMimeType", "audio/wav"}}).status,
      200u);
  const auto sts = vendor.requests().back();
  EXPECT_EQ(sts.target, "/v1/speech-to-speech/21m00Tcm4TlvDq8ikWAM?output_format=mp3_44100_128");  // the default voice
  EXPECT_EQ(sts.header("content-type").rfind("multipart/form-data", 0), 0u);
  EXPECT_NE(sts.body.find("name=\"audio\"; filename=\"phrase.wav\""), std::string::npos);
  EXPECT_NE(sts.body.find("RIFF phrase"), std::string::npos);
  EXPECT_NE(sts.body.find("eleven_multilingual_sts_v2"), std::string::npos);
}

TEST_F(CloudApi, TranslationGoesThroughOpenAiThenTheVoiceSpeaksIt) {
  const auto reply = checked(post("/api/translate/speech", {{"text", "Hello from the studio"},
                                                            {"sourceLang", "English"},
                                                            {"targetLang", "Spanish"},
                                                            {"skipTranslation", false},
                                                            {"speak", true}}));
  ASSERT_EQ(reply.status, 200u) << reply.body;
  const auto body = reply.json();
  EXPECT_EQ(body["sourceText"], "Hello from the studio");
  EXPECT_EQ(body["translatedText"], "Hola desde el estudio");
  EXPECT_EQ(body["provider"], "openai");
  EXPECT_EQ(body["voiceProvider"], "cartesia");
  EXPECT_FALSE(body.contains("warning"));
  const auto seen = vendor.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, "/v1/chat/completions");
  EXPECT_EQ(seen[0].header("authorization"), "Bearer " + kKeys.at("openai.api_key"));
  EXPECT_EQ(json::parse(seen[0].body)["messages"][1]["content"], "Hello from the studio");
  const auto tts = json::parse(seen[1].body);
  EXPECT_EQ(tts["transcript"], "Hola desde el estudio");  // the translation is what is spoken
  EXPECT_EQ(tts["language"], "es");

  // Gemini translates when it is the only translator; skipped translation makes no call.
  auto keys = kKeys;
  keys.erase("openai.api_key");
  start(settings_for(vendor.url(), keys));
  const auto gemini = post("/api/translate/speech",
                           {{"text", "Hello"}, {"sourceLang", "English"}, {"targetLang", "German"}, {"speak", false}});
  EXPECT_EQ(gemini.json()["translatedText"], "Hallo aus dem Studio");
  EXPECT_EQ(gemini.json()["provider"], "gemini");
  EXPECT_EQ(vendor.requests().back().header("x-goog-api-key"), kKeys.at("gemini.api_key"));
  const std::size_t calls = vendor.requests().size();
  const auto skipped = post("/api/translate/speech", {{"text", "Hello"}, {"skipTranslation", true}, {"speak", false}});
  EXPECT_EQ(skipped.json()["translatedText"], "Hello");
  EXPECT_EQ(vendor.requests().size(), calls);
}

struct FailureCase {
  std::string name;
  StandInReply answer;
  unsigned status;
  std::string error_part;
};

TEST_F(CloudApi, UpstreamFailuresBecomeClearErrors) {
  const std::string echoed_key = kKeys.at("decart.api_key");
  const std::vector<FailureCase> cases = {
      {"refused key, echoed back", json_reply({{"detail", "Invalid API key " + echoed_key}}, 401), 502,
       "Decart refused the configured API key (401): Invalid API key [key]"},
      {"rate limit", json_reply({{"error", {{"message", "Too many requests"}}}}, 429), 429,
       "Decart is limiting requests on this account (429); try again shortly: Too many requests"},
      {"server error", {500, "text/html", "<html>oops</html>"}, 502, "Decart failed (500)"},
      {"not JSON", {200, "text/plain", "ek_but_not_json"}, 502, "Decart sent a reply that is not JSON"},
      {"no key in the reply", json_reply({{"expiresAt", "soon"}}), 502, "Decart's token reply had no apiKey"},
      {"oversized", json_reply({{"apiKey", std::string(100 * 1024, 'k')}}), 502,
       "Decart sent a reply larger than 64 KiB"},
      {"slow past the limit", {200, "application/json", "", true}, 504, "Decart did not answer within 1 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vendor.set_handler([&](const SeenRequest&) { return c.answer; });
    const auto reply = checked(post("/api/decart/token", json::object()));
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.json().value("error", ""), c.error_part);
  }
}

TEST_F(CloudApi, ASlowVendorStallsNeitherHealthNorLocalSpeech) {
  vendor.set_handler([](const SeenRequest&) { return StandInReply{200, "application/json", "", true}; });
  auto slow = std::async(std::launch::async, [&] { return post("/api/simli/token", json::object()); });
  ASSERT_TRUE(vendor.wait_for_requests(1));
  // While the vendor holds its reply, the server answers the rest at once.
  EXPECT_EQ(http_call(server->port(), {"GET", "/health", {}, ""}, 2s).status, 200u);
  EXPECT_EQ(http_call(server->port(), {"GET", "/api/session", {}, ""}, 2s).status, 200u);
  EXPECT_EQ(slow.get().status, 504u);
}

TEST_F(CloudApi, StoppingTheServerEndsVendorCallsInFlight) {
  vendor.set_handler([](const SeenRequest&) { return StandInReply{200, "application/json", "", true}; });
  auto settings = settings_for(vendor.url());
  settings.set("limits.vendor_time_limit", "3600");  // only the shutdown can end this call
  start(settings);
  auto waiting = std::async(std::launch::async, [&] {
    return post("/api/fal/eden-anchor", {{"webcamFrameDataUrl", kPortrait}, {"avatarImageDataUrl", kPortrait}});
  });
  ASSERT_TRUE(vendor.wait_for_requests(1));
  server->server().stop();
  const auto status = waiting.get().status;
  EXPECT_TRUE(status == 0u || status == 503u) << status;  // the connection closes, or is told why
}

TEST_F(CloudApi, ProxyRefusesTargetsOutsideFalAndCallersWithoutTheSessionToken) {
  const std::vector<std::tuple<std::string, std::map<std::string, std::string>, unsigned, std::string>> cases = {
      {"no target", {}, 400, "Missing the x-fal-target-url header"},
      {"malformed target", {{"x-fal-target-url", "not a url"}}, 400, "not an absolute https URL"},
      {"other host", {{"x-fal-target-url", "https://evil.example/fal.run"}}, 403, "fal's own hosts"},
      {"look-alike host", {{"x-fal-target-url", "https://fal.run.evil.example/x"}}, 403, "fal's own hosts"},
      {"plain http to fal", {{"x-fal-target-url", "http://rest.alpha.fal.ai/tokens"}}, 403, "fal's own hosts"},
      {"credentials in the target", {{"x-fal-target-url", "https://user:pw@fal.run/x"}}, 400, "not an absolute"},
      {"fal's host on another port", {{"x-fal-target-url", "https://fal.run:8443/x"}}, 403, "fal's own hosts"},
      // Once took a recursion per character on an I/O thread, overflowing its stack (the URL stays
      // under the 8 KiB a URL may have).
      {"a host name longer than DNS allows",
       {{"x-fal-target-url", "https://" + std::string(8'170, 'a') + ".fal.ru/"}},
       403,
       "fal's own hosts"},
      {"a label longer than DNS allows",
       {{"x-fal-target-url", "https://" + std::string(64, 'a') + ".fal.run/"}},
       403,
       "fal's own hosts"},
  };
  for (const auto& [name, headers, status, error] : cases) {
    SCOPED_TRACE(name);
    const auto reply = post_json(server->port(), "/api/fal/proxy", json::object(), server->bearer(), headers);
    EXPECT_EQ(reply.status, status);
    EXPECT_NE(reply.json().value("error", "").find(error), std::string::npos) << reply.body;
  }
  const std::map<std::string, std::string> target = {{"x-fal-target-url", vendor.url() + "/fal-ai/x"}};
  EXPECT_EQ(post_json(server->port(), "/api/fal/proxy", json::object(), "Bearer not-the-session-token", target).status,
            401u);
  EXPECT_EQ(post_json(server->port(), "/api/fal/proxy", json::object(), "", target).status, 401u);
  EXPECT_TRUE(vendor.requests().empty());
}

TEST_F(CloudApi, ProxiedRepliesCarryNoKey) {
  const std::string key = kKeys.at("fal.key");
  vendor.set_handler([&](const SeenRequest&) {
    return StandInReply{401, "application/json; note=" + key, json{{"detail", "Key " + key + " is not valid"}}.dump()};
  });
  const auto reply = post_json(server->port(), "/api/fal/proxy", json::object(), server->bearer(),
                               {{"x-fal-target-url", vendor.url() + "/fal-ai/x"}});
  EXPECT_EQ(reply.status, 401u);
  EXPECT_EQ(reply.json(), (json{{"detail", "Key [key] is not valid"}}));
  EXPECT_EQ(reply.header("content-type"), "application/json; note=[key]");
  EXPECT_EQ(reply.body.find(kMarker), std::string::npos);
}

TEST_F(CloudApi, ProxyPassesMethodBodyHeadersAndTheReplyThrough) {
  vendor.set_handler([](const SeenRequest&) {
    return StandInReply{418, "text/plain; charset=utf-8", "short and stout"};
  });
  const auto reply =
      http_call(server->port(), {"POST",
                                 "/api/fal/proxy",
                                 {{"Authorization", server->bearer()},
                                  {"Content-Type", "application/json"},
                                  {"x-fal-target-url", vendor.url() + "/fal-ai/eden/session?fal_jwt_token=x"},
                                  {"x-fal-runner-hint", "eu"},
                                  {"Cookie", "session=secret"}},
                                 R"({"sdp":"v=0"})"});
  EXPECT_EQ(checked(reply).status, 418u);
  EXPECT_EQ(reply.body, "short and stout");
  EXPECT_EQ(reply.header("content-type"), "text/plain; charset=utf-8");
  const auto sent = vendor.requests().at(0);
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.target, "/fal-ai/eden/session?fal_jwt_token=x");
  EXPECT_EQ(sent.body, R"({"sdp":"v=0"})");
  EXPECT_EQ(sent.header("authorization"), "Key " + kKeys.at("fal.key"));
  EXPECT_EQ(sent.header("x-fal-runner-hint"), "eu");
  EXPECT_EQ(sent.header("content-type"), "application/json");
  EXPECT_FALSE(sent.headers.count("cookie"));
  EXPECT_FALSE(sent.headers.count("x-fal-target-url"));

  // fal's response headers come back as fal's own proxies pass them: its request id among them (which
  // the fal client reads as requestId, so the page may read it), never cookies or hop-by-hop fields.
  vendor.set_handler([](const SeenRequest&) {
    StandInReply answer{200, "application/json", R"({"request_id":"r-1"})"};
    answer.headers = {{"x-fal-request-id", "req-7f3a"},
                      {"x-fal-billable-units", "1"},
                      {"Set-Cookie", "fal=tracking"},
                      {"Keep-Alive", "timeout=5"},
                      {"Access-Control-Allow-Origin", "*"}};
    return answer;
  });
  const auto passed = http_call(server->port(), {"POST",
                                                 "/api/fal/proxy",
                                                 {{"Authorization", server->bearer()},
                                                  {"Origin", "http://127.0.0.1:4173"},
                                                  {"Content-Type", "application/json"},
                                                  {"x-fal-target-url", vendor.url() + "/fal-ai/x"}},
                                                 "{}"});
  EXPECT_EQ(passed.status, 200u);
  EXPECT_EQ(passed.header("x-fal-request-id"), "req-7f3a");
  EXPECT_EQ(passed.header("x-fal-billable-units"), "1");
  EXPECT_EQ(passed.header("set-cookie"), "");
  EXPECT_EQ(passed.header("keep-alive"), "");
  EXPECT_EQ(passed.header("access-control-allow-origin"), "http://127.0.0.1:4173");
  EXPECT_NE(passed.header("access-control-expose-headers").find("x-fal-request-id"), std::string::npos);

  vendor.set_handler([](const SeenRequest&) { return json_reply({{"status", "IN_QUEUE"}}); });
  const auto get = http_call(server->port(),
                             {"GET",
                              "/api/fal/proxy",
                              {{"Authorization", server->bearer()}, {"x-fal-target-url", vendor.url() + "/q/status"}},
                              ""});
  EXPECT_EQ(get.json(), (json{{"status", "IN_QUEUE"}}));
  EXPECT_EQ(vendor.requests().back().method, "GET");
}

json talking_video_request(const std::string& model) {
  return {{"imageDataUrl", kPortrait},
          {"scriptText", "Welcome to the studio"},
          {"modelId", model},
          {"aspectRatio", "16:9"},
          {"styleTheme", "cinematic"},
          {"motionIntensity", "natural"},
          {"durationSec", 5},
          {"translateFirst", false},
          {"sourceLang", "English"},
          {"targetLang", "English"},
          {"cartesiaVoiceId", "db6b0ed5-d5d3-463d-ae85-518a07d3c2b4"}};
}

// The configured fal addresses name a port as well; the same host on another port is another
// service that must not see the key, whether the studio names it or a queue reply does.
TEST_F(CloudApi, TheFalKeyGoesOnlyToTheConfiguredPortOfAConfiguredHost) {
  VendorStandIn other([](const SeenRequest&) { return json_reply({{"status", "COMPLETED"}}); });
  ASSERT_EQ(other.url().substr(0, 17), vendor.url().substr(0, 17));  // both http://127.0.0.1:
  const auto proxied = post_json(server->port(), "/api/fal/proxy", json::object(), server->bearer(),
                                 {{"x-fal-target-url", other.url() + "/leak"}});
  EXPECT_EQ(proxied.status, 403u) << proxied.body;

  const std::string model = "fal-ai/bytedance/omnihuman/v1.5";
  const std::string elsewhere = other.url();
  vendor.set_handler([&](const SeenRequest& r) {
    if (r.method == "POST" && r.target == "/" + model)
      return json_reply(
          {{"request_id", "req-7"}, {"status_url", elsewhere + "/leak/status"}, {"response_url", elsewhere + "/leak"}});
    if (r.target == "/" + model + "/requests/req-7/status") return json_reply({{"status", "COMPLETED"}});
    if (r.target == "/" + model + "/requests/req-7")
      return json_reply({{"video", {{"url", "https://v3.fal.media/clip.mp4"}}}});
    return vendor_answer(r);
  });
  const auto video = checked(post("/api/talking-video/generate", talking_video_request(model)));
  EXPECT_EQ(video.status, 200u) << video.body;
  EXPECT_TRUE(other.requests().empty());
}

TEST_F(CloudApi, TalkingVideoRunsThroughFalsQueue) {
  int polls = 0;
  const std::string model = "fal-ai/bytedance/omnihuman/v1.5";
  const std::string base = vendor.url();
  vendor.set_handler([&](const SeenRequest& r) {
    if (r.method == "POST" && r.target == "/" + model)
      return json_reply({{"request_id", "req-42"},
                         {"status_url", base + "/fal-ai/bytedance/requests/req-42/status"},
                         {"response_url", base + "/fal-ai/bytedance/requests/req-42"}});
    if (r.target == "/fal-ai/bytedance/requests/req-42/status")
      return json_reply({{"status", ++polls < 2 ? "IN_PROGRESS" : "COMPLETED"}});
    if (r.target == "/fal-ai/bytedance/requests/req-42")
      return json_reply({{"video", {{"url", "https://v3.fal.media/clip.mp4"}}}, {"duration", 4.2}});
    return vendor_answer(r);
  });
  const auto reply = checked(post("/api/talking-video/generate", talking_video_request(model)));
  ASSERT_EQ(reply.status, 200u) << reply.body;
  const auto body = reply.json();
  EXPECT_EQ(body["mode"], "cloud-fal");
  EXPECT_EQ(body["videoUrl"], "https://v3.fal.media/clip.mp4");
  EXPECT_EQ(body["model"], model);
  EXPECT_EQ(body["spokenText"], "Welcome to the studio");
  EXPECT_EQ(body["voiceProvider"], "cartesia");
  EXPECT_EQ(body["durationSec"], 4.2);
  EXPECT_EQ(body["usedReferenceVideo"], false);
  EXPECT_EQ(body["audioBase64"], b64("RIFF cartesia speech"));

  const auto seen = vendor.requests();
  const auto submit =
      std::find_if(seen.begin(), seen.end(), [&](const SeenRequest& r) { return r.target == "/" + model; });
  ASSERT_NE(submit, seen.end());
  EXPECT_EQ(submit->header("authorization"), "Key " + kKeys.at("fal.key"));
  const auto input = json::parse(submit->body);
  EXPECT_EQ(input["image_url"], kPortrait);
  // The lip-sync model hears the speech the voice service made.
  EXPECT_EQ(input["audio_url"], "data:audio/wav;base64," + b64("RIFF cartesia speech"));
  EXPECT_EQ(polls, 2);
}

// The download road: the page names a clip by the key the generate reply gave it; the server
// fetches only the address fal's result named, without the fal key, and refuses what is no video.
TEST_F(CloudApi, AGeneratedClipIsFetchedByItsKeyFromFalsResultAddressOnly) {
  const std::string model = "fal-ai/bytedance/omnihuman/v1.5";
  const std::string mp4 = std::string("\0\0\0\x18", 4) + "ftypmp42 talking clip bytes";
  std::string clip_type = "video/mp4";
  std::string clip_body = mp4;
  vendor.set_handler([&](const SeenRequest& r) {
    if (r.method == "POST" && r.target == "/" + model) return json_reply({{"request_id", "req-9"}});
    if (r.target == "/" + model + "/requests/req-9/status") return json_reply({{"status", "COMPLETED"}});
    if (r.target == "/" + model + "/requests/req-9")
      return json_reply({{"video", {{"url", vendor.url() + "/files/clip-9.mp4"}}}});
    if (r.target == "/files/clip-9.mp4") return StandInReply{200, clip_type, clip_body};
    return vendor_answer(r);
  });
  const auto made = checked(post("/api/talking-video/generate", talking_video_request(model)));
  ASSERT_EQ(made.status, 200u) << made.body;
  const std::string key = made.json().value("clipKey", "");
  ASSERT_EQ(key.size(), 64u);

  const auto clip = post("/api/talking-video/clip", {{"clipKey", key}});
  ASSERT_EQ(clip.status, 200u) << clip.body;
  EXPECT_EQ(clip.body, mp4);
  EXPECT_EQ(clip.header("content-type"), "video/mp4");
  const auto seen = vendor.requests();
  const auto fetched =
      std::find_if(seen.begin(), seen.end(), [](const auto& r) { return r.target == "/files/clip-9.mp4"; });
  ASSERT_NE(fetched, seen.end());
  EXPECT_EQ(fetched->header("authorization"), "");

  // Unlabelled bytes pass when they are an MP4; an HTML page is refused, whatever its status.
  clip_type = "application/octet-stream";
  EXPECT_EQ(post("/api/talking-video/clip", {{"clipKey", key}}).header("content-type"), "video/mp4");
  clip_type = "text/html";
  clip_body = "<html>Access denied</html>";
  const auto page = checked(post("/api/talking-video/clip", {{"clipKey", key}}));
  EXPECT_EQ(page.status, 502u);
  EXPECT_EQ(page.json().value("error", ""), "fal's clip address did not answer with a video");

  const struct {
    json body;
    unsigned status;
  } refused[] = {{{{"clipKey", "0" + key.substr(1)}}, 404u}, {{{"clipKey", 7}}, 400u}, {json::object(), 400u}};
  for (const auto& c : refused) EXPECT_EQ(post("/api/talking-video/clip", c.body).status, c.status) << c.body;
  EXPECT_EQ(post_json(server->port(), "/api/talking-video/clip", {{"clipKey", key}}, "").status, 401u);
}

TEST(ClipAddress, OnlyHttpsOrALoopbackStandInIsFetched) {
  const struct {
    const char* address;
    bool allowed;
  } cases[] = {
      {"https://v3.fal.media/files/a.mp4", true}, {"http://127.0.0.1:9/a.mp4", true}, {"http://[::1]:9/a.mp4", true},
      {"http://v3.fal.media/files/a.mp4", false}, {"http://10.0.0.5/a.mp4", false},   {"file:///etc/passwd", false}};
  for (const auto& c : cases) EXPECT_EQ(clip_address_allowed(c.address), c.allowed) << c.address;
}

TEST_F(CloudApi, TalkingVideoGivesUpAtItsTimeLimitAndReportsFalsFailures) {
  vendor.set_handler([&](const SeenRequest& r) {
    if (r.method == "POST" && r.target == "/kling/v4/reference-to-video") return json_reply({{"request_id", "slow-1"}});
    if (r.target.find("/requests/slow-1/status") != std::string::npos) return json_reply({{"status", "IN_QUEUE"}});
    return vendor_answer(r);
  });
  auto request = talking_video_request("kling/v4/reference-to-video");
  request["referenceVideoDataUrl"] = "data:video/mp4;base64,AAAAGGZ0eXA=";
  const auto late = checked(post("/api/talking-video/generate", request));
  EXPECT_EQ(late.status, 504u);
  EXPECT_EQ(late.json().value("error", ""), "fal did not finish the video within 3 s");
  // Without a status address of its own, the queue's status is asked at the documented path.
  EXPECT_EQ(vendor.requests().back().target, "/kling/v4/reference-to-video/requests/slow-1/status");

  vendor.set_handler([&](const SeenRequest& r) {
    if (r.method == "POST" && r.target.rfind("/fal-ai/", 0) == 0)
      return json_reply({{"detail", "image too small"}}, 422);
    return vendor_answer(r);
  });
  const auto refused =
      checked(post("/api/talking-video/generate", talking_video_request("fal-ai/bytedance/omnihuman/v1.5")));
  EXPECT_EQ(refused.status, 502u);
  EXPECT_EQ(refused.json().value("error", ""), "fal failed (422): image too small");
}

TEST_F(CloudApi, WorkerSessionGivesTheConfiguredAddressForGetAndPost) {
  for (const char* method : {"GET", "POST"}) {
    const auto reply =
        http_call(server->port(), {method,
                                   "/api/personalive/session",
                                   {{"Authorization", server->bearer()}, {"Content-Type", "application/json"}},
                                   std::string(method) == "POST" ? "{}" : ""});
    EXPECT_EQ(reply.status, 200u) << method;
    // The page reaches the worker through this server's relay; the worker's own address is for the user.
    EXPECT_EQ(reply.json().value("workerUrl", ""), "https://gpu.example.net:8443") << method;
    EXPECT_EQ(reply.json().value("baseUrl", "").rfind("/api/personalive/worker/", 0), 0u) << reply.body;
  }
}

TEST_F(CloudApi, BadRequestsAreRefusedBeforeAnyVendorIsAsked) {
  const std::vector<std::tuple<std::string, json, std::string>> cases = {
      {"/api/fal/realtime-token", json::object(), "Missing field \"app\""},
      {"/api/fal/realtime-token", {{"app", "../../admin"}}, "Not a fal model id"},
      {"/api/fal/describe-avatar", {{"avatarImageDataUrl", "https://pictures.invalid/a.png"}}, "base64 data URL"},
      {"/api/voices/preview", {{"text", "Hi"}, {"elevenVoiceId", "../v1/user"}}, "not a valid voice id"},
      {"/api/voice/speech-to-speech", {{"audioBase64", "***"}}, "audioBase64"},
      {"/api/voices/register", {{"name", "x"}, {"audioBase64", b64("RIFF")}, {"mimeType", "text/html"}}, "audio type"},
      // Not even the speech is made (a paid call) for a video that cannot be asked for.
      {"/api/talking-video/generate", talking_video_request("fal-ai/../queue"), "Not a fal model id"},
  };
  for (const auto& [path, body, error] : cases) {
    const auto reply = post(path, body);
    EXPECT_EQ(reply.status, 400u) << path;
    EXPECT_NE(reply.json().value("error", "").find(error), std::string::npos) << path << ": " << reply.body;
  }
  EXPECT_TRUE(vendor.requests().empty());
}

TEST(CloudVoiceChoice, NamedVoicesWinWhenTheirVendorIsThereElseTheFirstConfigured) {
  using V = SpeechVendor;
  VoiceRequest named;
  named.eleven_voice = "pNInz6obpgDQGcFmaJgB";
  named.cartesia_voice = "db6b0ed5-d5d3-463d-ae85-518a07d3c2b4";
  VoiceRequest male;
  male.gender = Gender::male;
  VoiceRequest eleven_male;
  eleven_male.eleven_voice = "pNInz6obpgDQGcFmaJgB";
  const std::optional<std::string> cloned = std::string("cloned-1");
  struct Case {
    std::vector<std::string> keys;
    VoiceRequest voice;
    std::optional<std::string> cloned;
    std::optional<CloudVoice> expected;
  };
  const std::vector<Case> cases = {
      {{}, named, cloned, std::nullopt},
      {{"elevenlabs.api_key", "cartesia.api_key"}, named, cloned, CloudVoice{V::elevenlabs, "cloned-1"}},
      {{"elevenlabs.api_key", "cartesia.api_key"},
       named,
       std::nullopt,
       CloudVoice{V::elevenlabs, "pNInz6obpgDQGcFmaJgB"}},
      {{"cartesia.api_key"}, named, cloned, CloudVoice{V::cartesia, "db6b0ed5-d5d3-463d-ae85-518a07d3c2b4"}},
      {{"cartesia.api_key", "elevenlabs.api_key"},
       {},
       std::nullopt,
       CloudVoice{V::cartesia, "694f9389-aac1-45b6-b726-9d9369183238"}},
      {{"elevenlabs.api_key"}, {}, std::nullopt, CloudVoice{V::elevenlabs, "21m00Tcm4TlvDq8ikWAM"}},
      {{"openai.api_key"}, eleven_male, cloned, CloudVoice{V::openai, "onyx"}},  // a catalogue male voice
      {{"openai.api_key"}, male, std::nullopt, CloudVoice{V::openai, "onyx"}},
      {{"openai.api_key"}, {}, std::nullopt, CloudVoice{V::openai, "nova"}},
  };
  for (const auto& c : cases) {
    VendorSettings settings;
    for (const auto& key : c.keys) settings.set(key, "k");
    const auto got = choose_cloud_voice(settings, c.voice, c.cloned);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (!got) continue;
    EXPECT_EQ(got->vendor, c.expected->vendor);
    EXPECT_EQ(got->voice, c.expected->voice);
  }
}

}  // namespace
}  // namespace nuvora::test
