// Limits of the HTTP side: body and header sizes, malformed requests, idle connections, the
// connection cap and a full speech queue. None of them may crash or wedge the server.
#include <gtest/gtest.h>

#include <future>

#include "support/clients.h"
#include "support/test_server.h"

namespace nuvora::test {
namespace {

using nlohmann::json;

// Raw requests must name the loopback host and the right port, or the server answers 403 before
// reaching the limit under test. The line brings its own line break; the caller adds the blank
// line that ends the header.
std::string host_line(std::uint16_t port) { return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n"; }

// Opens a fresh request after a test has mistreated the server. A server that no longer answers
// gives a status other than 200 within the time limit, so the result is false and not a hang.
bool healthy(std::uint16_t port) { return http_call(port, {"GET", "/health", {}, ""}, 3s).status == 200; }

TEST(HttpLimits, OversizedBodiesAreRefusedWith413) {
  TestServer server;
  // Declared length above the route's limit: refused before the body is read.
  const auto declared = post_json(server.port(), "/api/voices/preview",
                                  {{"text", "hi"}, {"pad", std::string(70 * 1024, 'x')}}, server.bearer());
  // The padding alone is 71680 bytes. The request is valid apart from its size, so nothing else
  // can explain the refusal.
  EXPECT_EQ(declared.status, 413u);
  EXPECT_NE(declared.json().value("error", "").find("too large"), std::string::npos);
  // A chunked body gives no length up front and is stopped once it passes the limit.
  const std::string chunk(40 * 1024, 'x');
  std::string chunked = "POST /api/voices/preview HTTP/1.1\r\n" + host_line(server.port()) +
                        "Authorization: " + server.bearer() +
                        "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Room for the length in hex, the line break and the closing null: 40960 bytes gives "a000" and
  // takes seven characters.
  char size_line[16];
  std::snprintf(size_line, sizeof size_line, "%zx\r\n", chunk.size());
  // Three chunks make 120 KiB. No single chunk is as large as the body refused above, so the limit
  // has to be applied to the running total.
  for (int i = 0; i < 3; ++i) chunked += size_line + chunk + "\r\n";
  chunked += "0\r\n\r\n";
  const auto reply = raw_exchange(server.port(), chunked);
  EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 413") << reply.substr(0, 80);
  EXPECT_TRUE(healthy(server.port()));
}

TEST(HttpLimits, TalkingVideoTakesAnEighteenMegabyteReferenceClip) {
  TestServer server;
  // The clip's 18 MiB become 24 MiB as base64, four characters for each three bytes, and the image
  // adds 4 MiB of text. This route must therefore take a body of over 28 MiB, far above what the
  // preview route refuses.
  json request = {{"imageDataUrl", "data:image/jpeg;base64," + std::string(4 * 1024 * 1024, 'A')},
                  {"referenceVideoDataUrl", "data:video/mp4;base64," + std::string(18 * 1024 * 1024 / 3 * 4, 'A')},
                  {"scriptText", "Copy this motion."},
                  {"modelId", "kling/v4/reference-to-video"},
                  {"aspectRatio", "9:16"},
                  {"styleTheme", "cinematic"},
                  {"motionIntensity", "expressive"},
                  {"durationSec", 10},
                  {"translateFirst", false},
                  {"sourceLang", "English"},
                  {"targetLang", "English"}};
  const auto reply = post_json(server.port(), "/api/talking-video/generate", request, server.bearer());
  EXPECT_EQ(reply.status, 200u) << reply.body.substr(0, 200);
  EXPECT_EQ(reply.json()["mode"], "studio-preview");
}

TEST(HttpLimits, MalformedAndOversizedHeadersGetAnErrorAndTheServerGoesOn) {
  TestServer server;
  // Raw bytes and the start of the expected status line. The last case passes its length, 11,
  // because the bytes contain nulls and a plain C string would end at the first of them.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"NOT HTTP AT ALL\r\n\r\n", "HTTP/1.1 400"},
      {"GET /health HTTP/1.1\r\n" + host_line(server.port()) + "X-Big: " + std::string(20 * 1024, 'a') + "\r\n\r\n",
       "HTTP/1.1 431"},
      {"GET /health HTTP/1.1\r\n" + host_line(server.port()) + "Content-Length: nope\r\n\r\n", "HTTP/1.1 400"},
      {std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11), "HTTP/1.1 400"},  // a TLS hello
  };
  // All cases go to the same server, so each one also shows that the case before it did no lasting
  // harm.
  for (const auto& [bytes, status] : cases) {
    const auto reply = raw_exchange(server.port(), bytes);
    EXPECT_EQ(reply.substr(0, 12), status) << reply.substr(0, 60);
  }
  EXPECT_TRUE(healthy(server.port()));
}

TEST(HttpLimits, KeepAliveServesRequestsInTurnAndRefusalsWithABodyClose) {
  TestServer server;
  const std::string get = "GET /health HTTP/1.1\r\n" + host_line(server.port()) + "\r\n";
  const std::string last = "GET /health HTTP/1.1\r\n" + host_line(server.port()) + "Connection: close\r\n\r\n";
  // Sends all three requests at once, without waiting for replies. The last one asks for the
  // connection to be closed, which lets the exchange end without running into its timeout.
  const auto replies = raw_exchange(server.port(), get + get + last);
  std::size_t count = 0;
  for (auto at = replies.find("HTTP/1.1 200"); at != std::string::npos; at = replies.find("HTTP/1.1 200", at + 1))
    ++count;
  EXPECT_EQ(count, 3u);
  // A refused request whose body is still unread ends the connection rather than misreading it.
  const std::string refused = "POST /api/voices/preview HTTP/1.1\r\n" + host_line(server.port()) +
                              "Content-Type: application/json\r\nContent-Length: 20\r\n\r\n{\"text\":\"GET / HTTP";
  // The refused request has no token, and its body looks like a request itself; a complete GET
  // follows. Had the server kept reading, a second reply would appear.
  const auto reply = raw_exchange(server.port(), refused + get);
  EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 401");
  // Searches from position 1 to step over the first status line; any further match would be a
  // second reply.
  EXPECT_EQ(reply.find("HTTP/1.1", 1), std::string::npos);
}

TEST(HttpLimits, IdleConnectionsAreClosed) {
  auto options = TestServer::defaults();
  options.limits.http_idle = std::chrono::milliseconds(200);
  TestServer server(options);
  const auto started = std::chrono::steady_clock::now();
  // Sends nothing and waits up to 5 seconds. An empty result alone would also fit a server that
  // never closes, so the elapsed time is what proves the 200 ms limit.
  const auto received = raw_exchange(server.port(), "", 5s);
  EXPECT_EQ(received, "");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  // A half-sent request header times out too.
  const auto half = raw_exchange(server.port(), "GET /health HTTP/1.1\r\nHo", 5s);
  EXPECT_EQ(half, "");
  // Counted from the same start as before, so this bound covers both exchanges together.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
  EXPECT_TRUE(healthy(server.port()));
}

TEST(HttpLimits, ConnectionsBeyondTheCapAreRefusedUntilOneCloses) {
  auto options = TestServer::defaults();
  options.limits.max_connections = 2;
  TestServer server(options);
  auto first = std::make_unique<WsClient>(server.port(), server.token());
  WsClient second(server.port(), server.token());
  EXPECT_TRUE(wait_until([&] { return server.server().connection_count() == 2; }));
  // Both places are held by WebSockets, which count towards the same cap as plain HTTP. Status 0
  // means that no HTTP reply came at all.
  EXPECT_EQ(http_call(server.port(), {"GET", "/health", {}, ""}, 2s).status, 0u);
  // Destroying the client closes its socket. The server notices a little later, hence the wait for
  // the count to fall before the next request.
  first.reset();
  EXPECT_TRUE(wait_until([&] { return server.server().connection_count() == 1; }));
  EXPECT_TRUE(healthy(server.port()));
  // The connection that stayed open must have come through the refusal unharmed and still work.
  EXPECT_EQ(second.join("ABC")["type"], "joined");
}

// Holds synthesis until released, so that the speech queue can be filled.
struct HeldEngine : SpeechEngine {
  // Shared because several jobs wait on it in turn. Once set it stays ready, so syntheses after
  // the release return at once.
  std::shared_future<void> release;
  std::promise<void>* started = nullptr;
  Speech synthesize(const std::string&, const std::string&) override {
    // Reports only the first synthesis: exchanging the pointer for null keeps later calls from
    // setting the promise again, which would throw.
    if (auto* first = std::exchange(started, nullptr)) first->set_value();
    release.wait();
    return Speech{std::vector<std::int16_t>(100, 0), 22050};
  }
};

TEST(HttpLimits, AFullSpeechQueueAnswersBusyAndRecovers) {
  auto options = TestServer::defaults();
  options.limits.speech_queue = 1;
  // Both promises are declared before the server and so outlive it, as the engine inside the
  // server uses them.
  std::promise<void> release;
  std::promise<void> started;
  auto engine = std::make_unique<HeldEngine>();
  engine->release = release.get_future().share();
  engine->started = &started;
  TestServer server(options, std::move(engine));
  const auto preview = [&] {
    return post_json(server.port(), "/api/voices/preview", {{"text", "hello"}}, server.bearer()).status;
  };
  auto speaking = std::async(std::launch::async, preview);
  // Waits until the first job has left the queue and is being spoken. Otherwise it could still
  // hold the queue's only place, and both later requests might be refused.
  started.get_future().wait();
  // One job is speaking; of two more, one takes the queue's only place and the other is told at
  // once that speech is busy.
  std::array<std::future<unsigned>, 2> more = {std::async(std::launch::async, preview),
                                               std::async(std::launch::async, preview)};
  // Nothing can finish with 200 while the engine is held, so the reply that is ready first must be
  // the refusal.
  EXPECT_TRUE(wait_until([&] {
    return more[0].wait_for(0s) == std::future_status::ready || more[1].wait_for(0s) == std::future_status::ready;
  }));
  EXPECT_TRUE(healthy(server.port()));  // waiting speech does not hold up other requests
  release.set_value();
  EXPECT_EQ(speaking.get(), 200u);
  std::vector<unsigned> statuses = {more[0].get(), more[1].get()};
  // Either of the two requests may have won the place, so the statuses are sorted before they are
  // compared.
  std::sort(statuses.begin(), statuses.end());
  EXPECT_EQ(statuses, (std::vector<unsigned>{200u, 503u}));
  EXPECT_EQ(preview(), 200u);
}

}  // namespace
}  // namespace nuvora::test
