// Every endpoint over real HTTP on loopback: success replies, refusals and error replies.
#include <gtest/gtest.h>

#include "support/clients.h"
#include "support/test_server.h"
#include "text/base64.h"

namespace nuvora::test {
namespace {

using nlohmann::json;

// Shares one server between the tests of this suite, so a test must leave it as found: the health
// test expects no open rooms, and any room another test left behind would break it. Tests that
// need a server of their own start one locally.
class Endpoints : public ::testing::Test {
 protected:
  // GoogleTest calls this once before the first test of the suite and TearDownTestSuite once after
  // the last, so the server starts once and not for each test.
  static void SetUpTestSuite() { server_ = new TestServer(); }
  static void TearDownTestSuite() {
    delete server_;
    // Cleared so that no stale pointer is left if the suite is set up again in the same process,
    // as happens with repeated runs.
    server_ = nullptr;
  }
  // Valid only between SetUpTestSuite and TearDownTestSuite, because it dereferences the shared
  // pointer without a check.
  static TestServer& server() { return *server_; }
  static std::uint16_t port() { return server_->port(); }

 private:
  static TestServer* server_;
};
TestServer* Endpoints::server_ = nullptr;

// Decodes base64 for checking a WAV reply.
std::string decode_base64(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Collects six bits per character, newest at the low end. It is never masked: older bits shift
  // out of the top, which is well defined for an unsigned type, and the 0xff below picks out the
  // byte wanted.
  std::uint32_t acc = 0;
  // Number of bits in acc not yet written out. It runs 6, 12, 4, 10, 2, 8, 0 over four characters,
  // so it never passes 12.
  int bits = 0;
  for (char c : text) {
    // Padding ends the data; the two or four bits still held at that point are filler and are
    // dropped.
    if (c == '=') break;
    acc = (acc << 6) | static_cast<std::uint32_t>(alphabet.find(c));
    bits += 6;
    // At most one byte can be ready after each character. For "UklG", U is 20 and k is 36, so acc
    // is 20 * 64 + 36 = 1316 with 12 bits held; shifting right by the 4 left over gives 82, the
    // letter R.
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  return out;
}

// A reply's audio: a real WAV of 22050 Hz mono speech with at least `min_seconds` of samples.
void expect_wav_speech(const json& reply, double min_seconds) {
  // A failed ASSERT here returns from this helper only. The calling test is marked as failed but
  // carries on with its next line.
  ASSERT_EQ(reply.value("audioMimeType", ""), "audio/wav");
  const auto wav = decode_base64(reply.value("audioBase64", ""));
  // More than the 44-byte header must be present, and this has to be fatal: the fixed offsets read
  // below would otherwise run past the end of the string.
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  // Reads a little-endian 32-bit field. Each byte goes through unsigned char first, since a
  // negative char would sign-extend and fill the higher bytes with ones. The rate 22050 is stored
  // as 22 56 00 00 in hex: 0x22 + 0x56 * 256 = 34 + 22016.
  const auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(wav[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(wav[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(wav[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(wav[at + 3])) << 24;
  };
  EXPECT_EQ(u32(24), 22050u);
  // The data chunk's size field must match the bytes that really follow the header, so a reply cut
  // short or a header written with a wrong length fails here.
  EXPECT_EQ(u32(40), wav.size() - 44);
  // Two bytes per mono sample, 22050 samples per second: 66150 bytes of data would be 33075
  // samples, or 1.5 seconds.
  EXPECT_GT(static_cast<double>(wav.size() - 44) / 2 / 22050, min_seconds);
}

TEST_F(Endpoints, HealthAnswersOkWithoutToken) {
  const auto reply = http_call(port(), {"GET", "/health", {{"Origin", "http://127.0.0.1:4173"}}, ""});
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.json()["ok"], true);
  EXPECT_EQ(reply.header("Access-Control-Allow-Origin"), "http://127.0.0.1:4173");
  // The allowed origin is echoed back rather than fixed, so caches have to be told that the reply
  // differs by Origin.
  EXPECT_EQ(reply.header("Vary"), "Origin");
  EXPECT_EQ(reply.header("Content-Type"), "application/json");
  // How many rooms are open is told to a token holder only.
  EXPECT_FALSE(reply.json().contains("rooms"));
  EXPECT_FALSE(reply.json().contains("connections"));
  const auto counted = http_call(port(), {"GET", "/health", {{"Authorization", server().bearer()}}, ""});
  EXPECT_EQ(counted.json()["rooms"], 0);
  // A lower bound and not an exact count: the asking connection is itself open, and earlier ones
  // to the shared server may not have been closed yet.
  EXPECT_GE(counted.json()["connections"], 1);
  // As long as a real token but with another value: the counts must be withheld just as they are
  // without a token.
  const auto wrong = http_call(port(), {"GET", "/health", {{"Authorization", "Bearer " + std::string(64, '0')}}, ""});
  EXPECT_FALSE(wrong.json().contains("rooms"));
}

TEST_F(Endpoints, SessionGivesTheProcessTokenAndNineFalseFlags) {
  const auto reply = http_call(port(), {"GET", "/api/session", {{"Origin", "nuvora://localhost"}}, ""});
  ASSERT_EQ(reply.status, 200u);
  const auto body = reply.json();
  EXPECT_EQ(body["accessToken"], server().token());
  EXPECT_EQ(server().token().size(), 64u);
  // Compared as a whole object below, so a flag added, removed or renamed in the reply fails the
  // test as surely as one that is true.
  const json all_false = {{"decart", false},   {"openai", false},      {"gemini", false},
                          {"cartesia", false}, {"elevenlabs", false},  {"fal", false},
                          {"simli", false},    {"personalive", false}, {"seedVc", false}};
  EXPECT_EQ(body["providers"], all_false);
  // The body carries the access token, which must not stay behind in a cache.
  EXPECT_EQ(reply.header("Cache-Control"), "no-store");
  // A second server in the same process gets its own token, so the token belongs to the server
  // instance and is not a constant of the program.
  TestServer other;
  EXPECT_NE(other.token(), server().token());
}

TEST_F(Endpoints, VoicePreviewSpeaksWithTheChosenVoice) {
  // The gender is given outright here and picks the f3 variant of the local voice; the second
  // request leaves it out and must arrive at m3 from its ids.
  const auto female = post_json(port(), "/api/voices/preview",
                                {{"text", "Hey, how's your day going?"}, {"gender", "female"}}, server().bearer());
  ASSERT_EQ(female.status, 200u) << female.body;
  EXPECT_EQ(female.json()["provider"], "espeak-ng");
  EXPECT_EQ(female.json()["voice"], "en-us+f3");
  expect_wav_speech(female.json(), 0.5);
  // The studio's audition sends only the catalogue ids; they still choose the gender.
  const auto male = post_json(port(), "/api/voices/preview",
                              {{"text", "Hey, what's going on?"},
                               {"cartesiaVoiceId", "47c38ca4-5f35-497b-b1a3-415245fb35e1"},
                               {"elevenVoiceId", "pNInz6obpgDQGcFmaJgB"}},
                              server().bearer());
  ASSERT_EQ(male.status, 200u);
  EXPECT_EQ(male.json()["voice"], "en-us+m3");
  expect_wav_speech(male.json(), 0.5);
}

TEST_F(Endpoints, TranslateSpeechSpeaksTheTextAsGiven) {
  const std::string text = "Just checking in to see if you can hear me clearly.";
  const auto spoken = post_json(port(), "/api/translate/speech",
                                {{"text", text},
                                 {"sourceLang", "English"},
                                 {"targetLang", "English"},
                                 {"skipTranslation", true},
                                 {"speak", true}},
                                server().bearer());
  ASSERT_EQ(spoken.status, 200u) << spoken.body;
  const auto body = spoken.json();
  // With skipTranslation the text must come back unaltered, and no warning may be attached, since
  // nothing that was asked for was left undone.
  EXPECT_EQ(body["translatedText"], text);
  EXPECT_EQ(body["provider"], "nuvora-local");
  EXPECT_EQ(body["voiceProvider"], "espeak-ng");
  EXPECT_TRUE(body["latencyMs"].is_number_integer());
  EXPECT_FALSE(body.contains("warning"));
  expect_wav_speech(body, 1.0);

  // Now a translation is asked for, which this server does not make. The request still succeeds
  // and speaks the original text, and the warning is what tells the caller so.
  const auto wanted = post_json(port(), "/api/translate/speech",
                                {{"text", text},
                                 {"sourceLang", "English"},
                                 {"targetLang", "Spanish"},
                                 {"skipTranslation", false},
                                 {"speak", true}},
                                server().bearer());
  ASSERT_EQ(wanted.status, 200u);
  EXPECT_EQ(wanted.json()["translatedText"], text);
  // The empty default turns a missing warning into an ordinary failed expectation, because the
  // search then finds nothing.
  EXPECT_NE(wanted.json().value("warning", "").find("untranslated"), std::string::npos);

  // Leaves out both languages as well, so they are optional when translation is skipped. With
  // speak false the audio field must be absent, not merely empty.
  const auto silent = post_json(port(), "/api/translate/speech",
                                {{"text", text}, {"skipTranslation", true}, {"speak", false}}, server().bearer());
  ASSERT_EQ(silent.status, 200u);
  EXPECT_FALSE(silent.json().contains("audioBase64"));
}

TEST_F(Endpoints, TalkingVideoAnswersAStudioPreviewWithSpeech) {
  // Kept in a variable because the refusal below changes one field of this otherwise accepted
  // request, which ties the 400 to that field alone.
  json request = {{"imageDataUrl", "data:image/png;base64,iVBORw0KGgo="},
                  {"scriptText", "Welcome to Nuvora! This portrait was turned into a talking video."},
                  {"modelId", "fal-ai/bytedance/omnihuman/v1.5"},
                  {"aspectRatio", "16:9"},
                  {"styleTheme", "natural"},
                  {"motionIntensity", "natural"},
                  {"durationSec", 5},
                  {"translateFirst", false},
                  {"sourceLang", "English"},
                  {"targetLang", "Spanish"}};
  const auto reply = post_json(port(), "/api/talking-video/generate", request, server().bearer());
  ASSERT_EQ(reply.status, 200u) << reply.body;
  const auto body = reply.json();
  EXPECT_EQ(body["mode"], "studio-preview");
  // The preview mode delivers speech for the studio to use with its own picture, so a videoUrl
  // must not appear.
  EXPECT_FALSE(body.contains("videoUrl"));
  // With translateFirst false the spoken text and the source text are both the script itself, even
  // though the two languages differ.
  EXPECT_EQ(body["spokenText"], request["scriptText"]);
  EXPECT_EQ(body["sourceText"], request["scriptText"]);
  EXPECT_EQ(body["voiceProvider"], "espeak-ng");
  expect_wav_speech(body, 1.5);

  request["aspectRatio"] = "4:3";
  const auto refused = post_json(port(), "/api/talking-video/generate", request, server().bearer());
  EXPECT_EQ(refused.status, 400u);
  // The error has to name the offending field, so that a caller can tell which of the ten was
  // refused.
  EXPECT_NE(refused.json().value("error", "").find("aspectRatio"), std::string::npos);
}

TEST_F(Endpoints, CloudEndpointsSayWhichServiceIsMissing) {
  // Method, path and the word the error must contain for the service. The personalive session
  // appears twice because both its methods are checked.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"POST", "/api/voice/speech-to-speech", "ElevenLabs"},
      {"POST", "/api/voices/register", "Voice cloning"},
      {"POST", "/api/decart/token", "Decart"},
      {"POST", "/api/fal/realtime-token", "fal"},
      {"POST", "/api/fal/describe-avatar", "fal"},
      {"POST", "/api/fal/eden-anchor", "fal"},
      {"POST", "/api/fal/proxy", "fal"},
      {"GET", "/api/personalive/session", "PersonaLive"},
      {"POST", "/api/personalive/session", "PersonaLive"},
      {"POST", "/api/simli/token", "Simli"},
  };
  // A valid token and an allowed origin go along with each call, so neither of those checks can
  // answer first and hide the 503.
  for (const auto& [method, path, service] : cases) {
    const auto reply = http_call(
        port(),
        {method,
         path,
         {{"Content-Type", "application/json"}, {"Authorization", server().bearer()}, {"Origin", "nuvora://localhost"}},
         method == "POST" ? "{}" : ""});
    EXPECT_EQ(reply.status, 503u) << path;
    const auto error = reply.json().value("error", "");
    EXPECT_NE(error.find(service), std::string::npos) << path << ": " << error;
    EXPECT_NE(error.find("not configured"), std::string::npos) << path;
    // Error replies need the CORS header too; without it a browser would keep the explanation from
    // the page that asked.
    EXPECT_EQ(reply.header("Access-Control-Allow-Origin"), "nuvora://localhost") << path;
  }
}

TEST_F(Endpoints, UserEndpointsNeedTheBearerToken) {
  const std::vector<std::string> paths = {"/api/voices/preview", "/api/translate/speech",
                                          "/api/talking-video/generate"};
  // Near misses on purpose: nothing, a wrong word, the right token with one character too many,
  // the right token under another scheme, and the right token with no scheme. The one with a
  // trailing character would pass a comparison that looks at the prefix only.
  const std::vector<std::string> bearers = {"", "Bearer wrong", "Bearer " + server().token() + "x",
                                            "Basic " + server().token(), server().token()};
  for (const auto& path : paths) {
    for (const auto& bearer : bearers) {
      // The body lacks fields such as the talking video's image and script, yet the answer must be
      // 401: the token is checked before the body's fields.
      const auto reply = post_json(port(), path, {{"text", "hi"}}, bearer);
      EXPECT_EQ(reply.status, 401u) << path << " with '" << bearer << "'";
      EXPECT_EQ(reply.json().value("error", ""), "Missing or invalid access token");
      EXPECT_EQ(reply.header("WWW-Authenticate"), "Bearer");
    }
  }
}

TEST_F(Endpoints, BadRequestsGetAClearError) {
  const std::string token = server().bearer();
  // Call, status and a part of the error text. The token is sent wherever a later check is under
  // test, as the request would otherwise stop at 401.
  const std::vector<std::tuple<HttpCall, unsigned, std::string>> cases = {
      {{"GET", "/api/nothing-here", {}, ""}, 404, "Not found"},
      {{"GET", "/", {}, ""}, 404, "Not found"},
      {{"GET", "/api/voices/preview", {{"Authorization", token}}, ""}, 405, "Method not allowed"},
      {{"DELETE", "/health", {}, ""}, 405, "Method not allowed"},
      {{"GET", "/ws", {}, ""}, 426, "WebSocket"},
      {{"POST", "/api/voices/preview", {{"Authorization", token}, {"Content-Type", "text/plain"}}, "{\"text\":\"a\"}"},
       415,
       "application/json"},
      {{"POST", "/api/voices/preview", {{"Authorization", token}, {"Content-Type", "application/json"}}, "{\"text\":"},
       400,
       "not valid JSON"},
      {{"POST", "/api/voices/preview", {{"Authorization", token}, {"Content-Type", "application/json"}}, "[]"},
       400,
       "must be a JSON object"},
      {{"POST", "/api/voices/preview", {{"Authorization", token}, {"Content-Type", "application/json"}}, ""},
       400,
       "not valid JSON"},
      {{"POST", "/api/voices/preview", {{"Authorization", token}, {"Content-Type", "application/json"}}, "{}"},
       400,
       "Missing field \"text\""},
      {{"POST",
        "/api/voices/preview",
        {{"Authorization", token}, {"Content-Type", "application/json; charset=utf-8"}},
        "{\"text\":[1]}"},
       400,
       "\"text\" must be a string"},
      {{"POST",
        "/api/translate/speech",
        {{"Authorization", token}, {"Content-Type", "application/json"}},
        "{\"text\":\"hi\",\"speak\":\"yes\"}"},
       400,
       "\"speak\" must be true or false"},
  };
  for (const auto& [call, status, reason] : cases) {
    const auto reply = http_call(port(), call);
    EXPECT_EQ(reply.status, status) << call.method << " " << call.target << " " << call.body;
    EXPECT_NE(reply.json().value("error", "").find(reason), std::string::npos) << call.target << ": " << reply.body;
  }
  // Allow belongs to a known path called with the wrong method. An unknown path must not carry it,
  // while the PUT gets the list of accepted methods although it has no token, so the method is
  // settled before the token.
  EXPECT_EQ(http_call(port(), {"GET", "/api/nothing-here", {}, ""}).header("Allow"), "");
  EXPECT_EQ(http_call(port(), {"PUT", "/api/voices/preview", {}, ""}).header("Allow"), "POST, OPTIONS");
}

TEST_F(Endpoints, ForeignHostsAndOriginsAreRefused) {
  // The first three cases vary Host: a foreign name with the right port, loopback with the wrong
  // port, and an empty value. The rest vary Origin, among them one that merely begins with an
  // allowed origin and would slip past a prefix comparison.
  const std::vector<std::pair<std::map<std::string, std::string>, std::string>> cases = {
      {{{"Host", "rebind.evil.test:" + std::to_string(port())}}, "loopback"},
      {{{"Host", "127.0.0.1:1"}}, "loopback"},
      {{{"Host", ""}}, "loopback"},
      {{{"Origin", "http://evil.test"}}, "Origin not allowed"},
      {{{"Origin", "null"}}, "Origin not allowed"},
      {{{"Origin", "http://127.0.0.1:4173.evil.test"}}, "Origin not allowed"},
      // The development server's origins need --dev.
      {{{"Origin", "http://localhost:1420"}}, "Origin not allowed"},
  };
  for (const auto& [headers, reason] : cases) {
    // The session path matters most here: it hands out the access token to callers that have none,
    // so Host and Origin are checked before it answers.
    for (const char* path : {"/health", "/api/session"}) {
      const auto reply = http_call(port(), {"GET", path, headers, ""});
      EXPECT_EQ(reply.status, 403u) << path;
      EXPECT_NE(reply.json().value("error", "").find(reason), std::string::npos) << reply.body;
      EXPECT_FALSE(reply.json().contains("accessToken"));
      // Without this header a browser does not let the foreign page read even the refusal.
      EXPECT_EQ(reply.header("Access-Control-Allow-Origin"), "");
    }
  }
}

TEST_F(Endpoints, PreflightIsAnsweredForAllowedOriginsOnly) {
  for (const char* origin : {"nuvora://localhost", "http://127.0.0.1:4173"}) {
    // No Authorization is sent, just as browsers leave it out of a preflight. Demanding a token
    // here would block the real request that follows.
    const auto reply = http_call(port(), {"OPTIONS",
                                          "/api/voices/preview",
                                          {{"Origin", origin},
                                           {"Access-Control-Request-Method", "POST"},
                                           {"Access-Control-Request-Headers", "authorization,content-type"}},
                                          ""});
    EXPECT_EQ(reply.status, 204u) << origin;
    EXPECT_EQ(reply.header("Access-Control-Allow-Origin"), origin);
    EXPECT_NE(reply.header("Access-Control-Allow-Methods").find("POST"), std::string::npos);
    EXPECT_NE(reply.header("Access-Control-Allow-Headers").find("Authorization"), std::string::npos);
    // Permission for private network access is given only in answer to the matching request
    // header, which this preflight lacks and the next one has.
    EXPECT_EQ(reply.header("Access-Control-Allow-Private-Network"), "");
  }
  const auto private_network =
      http_call(port(), {"OPTIONS",
                         "/health",
                         {{"Origin", "nuvora://localhost"}, {"Access-Control-Request-Private-Network", "true"}},
                         ""});
  EXPECT_EQ(private_network.header("Access-Control-Allow-Private-Network"), "true");
  // A foreign origin, and no origin at all: both are refused, and neither learns which methods
  // exist.
  for (const auto& headers : std::vector<std::map<std::string, std::string>>{{{"Origin", "http://evil.test"}}, {}}) {
    const auto refused = http_call(port(), {"OPTIONS", "/api/voices/preview", headers, ""});
    EXPECT_EQ(refused.status, 403u);
    EXPECT_EQ(refused.header("Access-Control-Allow-Methods"), "");
  }
}

TEST(RequestLog, OneLinePerRequestWithoutTokensBodiesOrQueries) {
  // Uses its own server because the exact number of log lines is checked, and requests from other
  // tests would add to a shared log.
  TestServer server;
  // Puts a marker in the query and another in the body, while the token travels in the header. The
  // session call below then has the token in its reply, so the log is tested against both
  // directions.
  post_json(server.port(), "/api/voices/preview?key=query-secret", {{"text", "body-secret words"}}, server.bearer());
  http_call(server.port(), {"GET", "/api/session", {}, ""});
  http_call(server.port(), {"GET", "/health", {{"Host", "evil.test:1"}}, ""});
  const auto lines = server.log_lines();
  ASSERT_EQ(lines.size(), 3u);
  // Path and status stand side by side in the expected text, so a query left in the line would
  // already fail here. The third line shows that refused requests are logged as well.
  EXPECT_NE(lines[0].find("POST /api/voices/preview 200"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("GET /api/session 200"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("GET /health 403"), std::string::npos) << lines[2];
  for (const auto& line : lines) {
    for (const std::string& secret : {server.token(), std::string("query-secret"), std::string("body-secret")}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
}

}  // namespace
}  // namespace nuvora::test
