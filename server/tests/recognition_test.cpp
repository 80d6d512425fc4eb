// Speech recognition for the window: the phrase cutter's rules on made-up signals, the transcript
// stream reader, and the real /ws/recognize socket against a loopback transcription stand-in fed
// with espeak-ng sentences made at test time.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "speech/phrase_cutter.h"
#include "speech/recognize_session.h"
#include "speech/transcriber.h"
#include "support/clients.h"
#include "support/frames.h"
#include "support/test_server.h"
#include "support/vendor_stand_in.h"

namespace nuvora::test {
namespace {

namespace beast = boost::beast;
namespace net = boost::asio;
namespace websocket = beast::websocket;
using nlohmann::json;
using tcp = net::ip::tcp;

constexpr int kRate = 16000;
const std::string kOrigin = "http://127.0.0.1:4173";

// --- Signals --------------------------------------------------------------------------------------

std::vector<std::int16_t> tone(double seconds, double amplitude = 8000) {
  std::vector<std::int16_t> out(static_cast<std::size_t>(seconds * kRate));
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<std::int16_t>(amplitude * std::sin(2 * M_PI * 220 * static_cast<double>(i) / kRate));
  return out;
}
std::vector<std::int16_t> silence(double seconds) { return std::vector<std::int16_t>(seconds * kRate, 0); }
std::vector<std::int16_t> join(std::initializer_list<std::vector<std::int16_t>> parts) {
  std::vector<std::int16_t> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}
double seconds_of(const std::vector<std::int16_t>& samples) { return static_cast<double>(samples.size()) / kRate; }

std::vector<Phrase> cut(const std::vector<std::int16_t>& signal, std::size_t chunk, bool flush = false) {
  PhraseCutter cutter;
  std::vector<Phrase> out;
  for (std::size_t at = 0; at < signal.size(); at += chunk)
    cutter.feed(std::span(signal).subspan(at, std::min(chunk, signal.size() - at)), out);
  if (flush) {
    if (auto last = cutter.flush()) out.push_back(std::move(*last));
  }
  return out;
}

TEST(PhraseCutter, FindsPhrasesAtPausesWithPreRollAndTail) {
  struct Case {
    const char* name;
    std::vector<std::int16_t> signal;
    std::vector<double> lengths;  // seconds, each ±1 frame
    bool flush = false;
  };
  // A phrase is its voice, up to 200 ms of the quiet before it and 100 ms of the quiet after.
  const std::vector<Case> cases = {
      {"two words apart", join({silence(1), tone(0.6), silence(0.8), tone(0.4), silence(1)}), {0.9, 0.7}},
      {"a pause shorter than the hangover keeps one phrase",
       join({silence(1), tone(0.5), silence(0.2), tone(0.5), silence(1)}),
       {1.5}},
      {"a click is not speech", join({silence(1), tone(0.1), silence(1)}), {}},
      {"speech from the first sample has no pre-roll", join({tone(0.5), silence(1)}), {0.6}},
      {"a long speaker is cut after 15 s of phrase", join({silence(1), tone(18), silence(1)}), {15.2, 3.1}},
      {"silence and quiet noise give nothing", join({silence(2), tone(2, 200)}), {}},
      {"flush ends the phrase in progress", join({silence(1), tone(0.7)}), {0.9}, true},
      {"flush without voice gives nothing", silence(2), {}, true},
  };
  for (const auto& c : cases) {
    const auto phrases = cut(c.signal, 4096, c.flush);
    ASSERT_EQ(phrases.size(), c.lengths.size()) << c.name;
    for (std::size_t i = 0; i < phrases.size(); ++i)
      EXPECT_NEAR(seconds_of(phrases[i].samples), c.lengths[i], 0.021) << c.name << " phrase " << i;
  }
}

TEST(PhraseCutter, ChunkBoundariesNeverChangeThePhrases) {
  const auto signal = join({silence(0.5), tone(0.6), silence(0.4), tone(0.3, 3000), silence(0.31), tone(0.5)});
  const auto whole = cut(signal, signal.size(), true);
  ASSERT_EQ(whole.size(), 3u);
  for (std::size_t chunk = 1; chunk <= 700; ++chunk) {
    const auto phrases = cut(signal, chunk, true);
    ASSERT_EQ(phrases.size(), whole.size()) << chunk;
    for (std::size_t i = 0; i < phrases.size(); ++i) ASSERT_EQ(phrases[i].samples, whole[i].samples) << chunk;
  }
}

TEST(TranscriptEvents, DeltasBuildTheTextAndDoneReplacesIt) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<std::string> texts_after;  // the text after each piece
    bool done;
  };
  const std::string d1 = "data: {\"type\":\"transcript.text.delta\",\"delta\":\"Hello\"}\n\n";
  const std::string d2 =
      "event: transcript.text.delta\ndata: {\"type\":\"transcript.text.delta\",\"delta\":\" there\"}\n\n";
  const std::string done = "data: {\"type\":\"transcript.text.done\",\"text\":\"Hello there.\"}\n\n";
  const std::vector<Case> cases = {
      {"whole events", {d1, d2, done}, {"Hello", "Hello there", "Hello there."}, true},
      {"an event split across pieces", {d1.substr(0, 20), d1.substr(20), done}, {"", "Hello", "Hello there."}, true},
      {"CRLF line ends", {"data: {\"type\":\"transcript.text.delta\",\"delta\":\"Hi\"}\r\n\r\n"}, {"Hi"}, false},
      {"comments, unknown events and bad JSON are skipped",
       {": keep-alive\n\n", "data: {nope\n\n", "data: {\"type\":\"other\"}\n\n", d1},
       {"", "", "", "Hello"},
       false},
  };
  for (const auto& c : cases) {
    std::string buffer;
    std::string text;
    bool seen_done = false;
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
      buffer += c.pieces[i];
      seen_done = read_transcript_events(buffer, text) || seen_done;
      EXPECT_EQ(text, c.texts_after[i]) << c.name << " piece " << i;
    }
    EXPECT_EQ(seen_done, c.done) << c.name;
  }
}

// --- Speech made at test time ---------------------------------------------------------------------

struct Sentence {
  std::string text;
  std::vector<std::int16_t> samples;  // 16 kHz mono, as espeak-ng says it
  double voiced = 0;                  // seconds from the first to the last audible sample
};

Sentence speak(const std::string& text) {
  const auto dir = std::filesystem::temp_directory_path() / ("nuvora-recognize-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto wav = dir / "s.wav";
  const auto raw = dir / "s.raw";
  const std::string command = "espeak-ng -v en-us -w '" + wav.string() + "' '" + text + "' && sox '" + wav.string() +
                              "' -r 16000 -c 1 -b 16 -e signed-integer -t raw '" + raw.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(raw, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::filesystem::remove_all(dir);
  Sentence out{text, std::vector<std::int16_t>(bytes.size() / 2), 0};
  std::memcpy(out.samples.data(), bytes.data(), out.samples.size() * 2);
  std::size_t first = out.samples.size(), last = 0;
  for (std::size_t i = 0; i < out.samples.size(); ++i) {
    if (std::abs(out.samples[i]) > 300) {
      first = std::min(first, i);
      last = i;
    }
  }
  out.voiced = first <= last ? static_cast<double>(last - first) / kRate : 0;
  return out;
}

const std::vector<Sentence>& sentences() {
  static const std::vector<Sentence> made = {speak("The studio hears every word you say"),
                                             speak("Please turn the lights down"),
                                             speak("Good morning from the avatar")};
  return made;
}

// The sentences padded with silence, as little-endian bytes.
std::string microphone_bytes() {
  std::vector<std::int16_t> all = silence(0.7);
  for (const auto& s : sentences()) {
    all.insert(all.end(), s.samples.begin(), s.samples.end());
    const auto gap = silence(1.0);
    all.insert(all.end(), gap.begin(), gap.end());
  }
  return std::string(reinterpret_cast<const char*>(all.data()), all.size() * 2);
}

// --- The transcription stand-in -------------------------------------------------------------------

// The parts of a multipart/form-data body, by name.
std::map<std::string, std::string> form_parts(const SeenRequest& request) {
  std::map<std::string, std::string> parts;
  const std::string type = request.header("content-type");
  const auto at = type.find("boundary=");
  if (at == std::string::npos) return parts;
  const std::string boundary = "--" + type.substr(at + 9);
  std::size_t pos = request.body.find(boundary);
  while (pos != std::string::npos) {
    const std::size_t head = pos + boundary.size() + 2;
    const std::size_t head_end = request.body.find("\r\n\r\n", head);
    const std::size_t next = request.body.find("\r\n" + boundary, head);
    if (head_end == std::string::npos || next == std::string::npos) break;
    const std::string headers = request.body.substr(head, head_end - head);
    const auto name_at = headers.find("name=\"");
    if (name_at != std::string::npos) {
      const std::string name = headers.substr(name_at + 6, headers.find('"', name_at + 6) - name_at - 6);
      parts[name] = request.body.substr(head_end + 4, next - head_end - 4);
    }
    pos = next + 2;
  }
  return parts;
}

struct Wav {
  bool valid = false;
  unsigned rate = 0, channels = 0, bits = 0;
  double seconds = 0;
};

Wav read_wav(const std::string& bytes) {
  Wav wav;
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return wav;
  auto u32 = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) |
           static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 3])) << 24;
  };
  wav.channels = u32(22) & 0xffff;
  wav.rate = u32(24);
  wav.bits = u32(34) & 0xffff;
  const unsigned data = u32(40);
  wav.valid = bytes.compare(36, 4, "data") == 0 && data == bytes.size() - 44 && u32(4) == bytes.size() - 8;
  if (wav.rate > 0 && wav.channels > 0) wav.seconds = data / 2.0 / wav.channels / wav.rate;
  return wav;
}

// One short phrase: a tone, then enough quiet to end it.
std::string join_bytes() {
  const auto samples = join({silence(0.3), tone(0.6), silence(0.5)});
  return std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
}

// Answers the n-th phrase with "text n" as OpenAI's plain JSON.
StandInReply numbered_text(const SeenRequest&, std::atomic<int>& count) {
  return {200, "application/json", json{{"text", " text " + std::to_string(++count) + " "}}.dump()};
}

// --- A client of the recognition socket -----------------------------------------------------------

class RecognizeClient {
 public:
  RecognizeClient(std::uint16_t port, const std::string& token, std::optional<std::string> origin = kOrigin)
      : ws_(ioc_) {
    beast::get_lowest_layer(ws_).connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    ws_.set_option(websocket::stream_base::decorator([origin, token](websocket::request_type& request) {
      if (origin) request.set(beast::http::field::origin, *origin);
      request.set(beast::http::field::sec_websocket_protocol, "nuvora.recognize, nuvora.token." + token);
    }));
    websocket::response_type response;
    ws_.handshake(response, "127.0.0.1:" + std::to_string(port), "/ws/recognize");
    protocol = std::string(response[beast::http::field::sec_websocket_protocol]);
  }
  void send_binary(const std::string& bytes) {
    ws_.binary(true);
    ws_.write(net::buffer(bytes));
  }
  void send(const json& message) {
    ws_.text(true);
    ws_.write(net::buffer(message.dump()));
  }
  // The server may close before it has read everything; that is for the test to see.
  void send_raw(const std::string& bytes) {
    beast::error_code ignored;
    net::write(beast::get_lowest_layer(ws_).socket(), net::buffer(bytes), ignored);
  }
  // The next message, or null when none comes within the limit or the socket ends.
  json next(std::chrono::milliseconds limit = 5s) {
    bool done = false;
    beast::error_code error;
    ws_.async_read(buffer_, [&](beast::error_code ec, std::size_t) {
      error = ec;
      done = true;
    });
    ioc_.restart();
    ioc_.run_for(limit);
    if (!done) {
      beast::get_lowest_layer(ws_).cancel();
      ioc_.restart();
      ioc_.run();
      return nullptr;
    }
    if (error) {
      close_code = ws_.reason().code;
      ended = true;
      return nullptr;
    }
    json out = json::parse(beast::buffers_to_string(buffer_.data()), nullptr, false);
    buffer_.consume(buffer_.size());
    return out;
  }
  // Messages until one of this type (returned) or the end; the ones before it go to `skipped`.
  json next_of(const std::string& type, std::vector<json>* skipped = nullptr, std::chrono::milliseconds limit = 5s) {
    for (;;) {
      json message = next(limit);
      if (message.is_null() || message.value("type", "") == type) return message;
      if (skipped) skipped->push_back(message);
    }
  }
  // Reads until the server ends the socket; its close code, or 0.
  unsigned wait_closed() {
    while (!ended && !next(3s).is_null()) {
    }
    return ended ? close_code : 0;
  }

  std::string protocol;
  bool ended = false;
  unsigned close_code = 0;

 private:
  net::io_context ioc_;
  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_;
};

// The status line's code of a raw upgrade request.
unsigned upgrade_status(std::uint16_t port, const std::map<std::string, std::string>& headers,
                        const std::string& host = "127.0.0.1") {
  std::string request = "GET /ws/recognize HTTP/1.1\r\nHost: " + host + ":" + std::to_string(port) +
                        "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
  for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
  const std::string reply = raw_exchange(port, request + "\r\n", 1s);
  return reply.size() > 12 ? static_cast<unsigned>(std::stoul(reply.substr(9, 3))) : 0;
}

class Recognition : public ::testing::Test {
 protected:
  void SetUp() override { start(); }
  // `burst`: the seconds a socket may run ahead of real time; the other cases send whole recordings
  // at once, so their allowance is ample.
  void start(bool configured = true, std::size_t sessions = 8, double burst = 1000) {
    auto options = TestServer::defaults();
    options.limits.recognize_burst_seconds = burst;
    if (configured) {
      options.vendors.set("transcription.url", service.url());
      options.vendors.set("transcription.api_key", "stt-stand-in-key-6d1c");
      options.vendors.set("limits.transcription_time_limit", "1");
    }
    options.limits.recognize_sessions = sessions;
    server.reset();
    server = std::make_unique<TestServer>(options);
  }
  std::vector<SeenRequest> transcriptions() const {
    std::vector<SeenRequest> out;
    for (auto& r : service.requests())
      if (r.target == "/v1/audio/transcriptions") out.push_back(r);
    return out;
  }

  std::atomic<int> answered{0};
  VendorStandIn service{[this](const SeenRequest& r) { return numbered_text(r, answered); }};
  std::unique_ptr<TestServer> server;
};

TEST_F(Recognition, SpokenSentencesReachTheServiceAsPhrasesAndComeBackAsFinalsInOrder) {
  RecognizeClient client(server->port(), server->token());
  EXPECT_EQ(client.protocol, "nuvora.recognize");
  const json ready = client.next();
  EXPECT_EQ(ready, json({{"type", "ready"}, {"engine", "transcription"}, {"sampleRate", 16000}}));
  client.send({{"type", "start"}, {"language", "en-US"}});
  const std::string mic = microphone_bytes();
  for (std::size_t at = 0; at < mic.size(); at += 640) client.send_binary(mic.substr(at, 640));  // 20 ms chunks

  for (int n = 1; n <= 3; ++n)
    EXPECT_EQ(client.next_of("final"), json({{"type", "final"}, {"phrase", n}, {"text", "text " + std::to_string(n)}}));
  const auto seen = transcriptions();
  ASSERT_EQ(seen.size(), 3u);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].method, "POST");
    EXPECT_EQ(seen[i].header("authorization"), "Bearer stt-stand-in-key-6d1c");
    auto parts = form_parts(seen[i]);
    EXPECT_EQ(parts["model"], "whisper-1");
    EXPECT_EQ(parts["language"], "en");
    const Wav wav = read_wav(parts["file"]);
    EXPECT_TRUE(wav.valid) << i;
    EXPECT_EQ(wav.rate, 16000u);
    EXPECT_EQ(wav.channels, 1u);
    EXPECT_EQ(wav.bits, 16u);
    // The whole sentence, plus at most the pre-roll and the tail.
    EXPECT_GE(wav.seconds, sentences()[i].voiced) << sentences()[i].text;
    EXPECT_LE(wav.seconds, sentences()[i].voiced + 0.35) << sentences()[i].text;
  }
}

std::string pcm_bytes(const std::vector<std::int16_t>& samples) {
  return std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
}

// 200 ms of voice and 300 ms of quiet, sent as fast as possible, made a phrase (a paid call) per
// 500 ms of audio: hundreds of calls a second from a few sockets.
TEST_F(Recognition, AudioIsTakenAtRealTimeAndBeyondItTheSocketIsTold) {
  start(true, 8, /*burst=*/1.0);  // and two real-time streams for the whole process
  std::vector<std::int16_t> bursts;
  for (int i = 0; i < 40; ++i) bursts = join({bursts, tone(0.2), silence(0.3)});
  const auto began = std::chrono::steady_clock::now();
  RecognizeClient flood(server->port(), server->token());
  flood.next_of("ready");
  const std::string flood_bytes = pcm_bytes(bursts);
  for (std::size_t at = 0; at < flood_bytes.size(); at += 3200) flood.send_binary(flood_bytes.substr(at, 3200));
  const json told = flood.next_of("error");
  EXPECT_EQ(told.value("error", ""), "too-fast") << told.dump();
  flood.send({{"type", "flush"}});
  ASSERT_TRUE(flood.next(1s).is_null() || !flood.ended);  // the socket stays open
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  // At most the allowance plus real time passed was taken: a phrase per 500 ms of it, and the flush.
  EXPECT_LE(static_cast<double>(transcriptions().size()), (1.0 + wall) / 0.5 + 1) << wall << " s";

  // The process's share: two streams with a second of head start each. Three sockets sending just
  // under their own second at once go beyond it.
  start(true, 8, 1.0);
  std::vector<std::unique_ptr<RecognizeClient>> clients;
  for (int i = 0; i < 3; ++i) {
    clients.push_back(std::make_unique<RecognizeClient>(server->port(), server->token()));
    clients.back()->next_of("ready");
  }
  const std::string second = pcm_bytes(join({silence(0.2), tone(0.5), silence(0.2)}));
  for (auto& client : clients) client->send_binary(second);
  std::vector<std::string> first_replies;
  for (auto& client : clients) {
    client->send({{"type", "flush"}});
    const json reply = client->next(3s);
    first_replies.push_back(reply.value("type", "") == "error" ? reply.value("error", "") : reply.value("type", ""));
  }
  // Which of them is the third depends on the order the server read them in.
  std::sort(first_replies.begin(), first_replies.end());
  EXPECT_EQ(first_replies, (std::vector<std::string>{"final", "final", "too-fast"}));
}

TEST_F(Recognition, ChunkSizesOfEveryKindGiveTheSamePhrases) {
  const std::string mic = microphone_bytes();
  std::vector<std::string> first;
  for (const std::size_t chunk :
       {std::size_t{32000}, std::size_t{1}, std::size_t{3}, std::size_t{641}, std::size_t{4097}, std::size_t{65536}}) {
    answered = 0;
    const std::size_t before = transcriptions().size();
    RecognizeClient client(server->port(), server->token());
    client.next_of("ready");
    if (chunk == 1) {
      // One byte a frame for the first sentence only: 100k frames are enough to show it.
      const std::size_t first_gap =
          static_cast<std::size_t>((0.7 + seconds_of(sentences()[0].samples) + 1.0) * kRate * 2);
      for (std::size_t at = 0; at < first_gap; ++at) client.send_binary(mic.substr(at, 1));
      for (std::size_t at = first_gap; at < mic.size(); at += 32000) client.send_binary(mic.substr(at, 32000));
    } else {
      for (std::size_t at = 0; at < mic.size(); at += chunk) client.send_binary(mic.substr(at, chunk));
    }
    for (int n = 1; n <= 3; ++n) {
      const json final = client.next_of("final");
      ASSERT_TRUE(final.is_object()) << chunk << " phrase " << n;
      ASSERT_EQ(final.value("phrase", 0), n) << chunk;
    }
    const auto seen = transcriptions();
    ASSERT_EQ(seen.size(), before + 3) << chunk;
    std::vector<std::string> files;
    for (std::size_t i = before; i < seen.size(); ++i) files.push_back(form_parts(seen[i])["file"]);
    if (first.empty()) first = files;
    EXPECT_EQ(files, first) << "chunks of " << chunk << " bytes";
  }
}

TEST_F(Recognition, ASlowOrFailingServiceIsAClearErrorAndTheSocketGoesOn) {
  struct Case {
    const char* name;
    StandInReply reply;
    std::string code;
    std::string message_part;
  };
  const std::vector<Case> cases = {
      {"slow", {200, "application/json", "{}", true}, "timeout", "did not answer within 1 s"},
      {"failing",
       {500, "application/json", R"({"error":{"message":"model overloaded"}})"},
       "service",
       "failed (500): model overloaded"},
      {"key refused", {401, "application/json", "{}"}, "refused", "refused the configured API key"},
      {"model refused",
       {404, "application/json", R"({"error":{"message":"The model does not exist"}})"},
       "refused",
       "The model does not exist (the service was asked for the model \"whisper-1\"; set transcription.model"},
      {"not JSON", {200, "text/plain", "oops"}, "service", "without text"},
  };
  const std::string phrase = join_bytes();
  for (const auto& c : cases) {
    RecognizeClient client(server->port(), server->token());
    client.next_of("ready");
    service.set_handler([&](const SeenRequest&) { return c.reply; });
    client.send_binary(phrase);
    if (c.reply.hold) {
      // Meanwhile the rest of the server answers at once.
      EXPECT_EQ(http_call(server->port(), {"GET", "/health", {}, ""}, 900ms).status, 200u) << c.name;
    }
    const json error = client.next_of("error");
    EXPECT_EQ(error.value("error", ""), c.code) << c.name << error;
    EXPECT_EQ(error.value("phrase", 0), 1) << c.name;
    EXPECT_NE(error.value("message", "").find(c.message_part), std::string::npos) << c.name << error;
    EXPECT_EQ(error.dump().find("stt-stand-in-key"), std::string::npos);
    service.set_handler([this](const SeenRequest& r) { return numbered_text(r, answered); });
    client.send_binary(phrase);
    const json final = client.next_of("final");
    EXPECT_EQ(final.value("phrase", 0), 2) << c.name;
    EXPECT_FALSE(final.value("text", "").empty()) << c.name;
  }
}

TEST_F(Recognition, AStreamedTranscriptEndsInItsDoneText) {
  service.set_handler([](const SeenRequest&) {
    return StandInReply{200, "text/event-stream",
                        "event: transcript.text.delta\ndata: {\"type\":\"transcript.text.delta\",\"delta\":\"Hel\"}\n\n"
                        "data: {\"type\":\"transcript.text.done\",\"text\":\" Hello studio. \"}\n\n"};
  });
  RecognizeClient client(server->port(), server->token());
  client.next_of("ready");
  client.send_binary(join_bytes());
  EXPECT_EQ(client.next_of("final"), json({{"type", "final"}, {"phrase", 1}, {"text", "Hello studio."}}));
  // A stream cut off before its done event is an error, not a half sentence.
  service.set_handler([](const SeenRequest&) {
    return StandInReply{200, "text/event-stream", "data: {\"type\":\"transcript.text.delta\",\"delta\":\"Hel\"}\n\n"};
  });
  client.send_binary(join_bytes());
  EXPECT_EQ(client.next_of("error").value("error", ""), "service");
}

TEST_F(Recognition, RefusesForeignPagesMissingTokensAndPlainRequests) {
  const auto port = server->port();
  const std::string offer = "nuvora.recognize, nuvora.token." + server->token();
  struct Case {
    const char* name;
    std::map<std::string, std::string> headers;
    unsigned status;
  };
  const std::vector<Case> cases = {
      {"the studio", {{"Origin", kOrigin}, {"Sec-WebSocket-Protocol", offer}}, 101},
      {"no token", {{"Origin", kOrigin}, {"Sec-WebSocket-Protocol", "nuvora.recognize"}}, 401},
      {"another token", {{"Origin", kOrigin}, {"Sec-WebSocket-Protocol", "nuvora.recognize, nuvora.token.abc"}}, 401},
      {"a foreign page", {{"Origin", "https://evil.example"}, {"Sec-WebSocket-Protocol", offer}}, 403},
  };
  for (const auto& c : cases) EXPECT_EQ(upgrade_status(port, c.headers), c.status) << c.name;
  EXPECT_EQ(upgrade_status(port, cases[0].headers, "evil.example"), 403u) << "a rebinding host";
  EXPECT_EQ(http_call(port, {"GET", "/ws/recognize", {}, ""}).status, 426u);
}

TEST_F(Recognition, ClosesWithClearCodes) {
  // Nothing configured: the error says what to set, then the socket closes.
  start(false);
  {
    RecognizeClient client(server->port(), server->token());
    const json error = client.next();
    EXPECT_EQ(error.value("error", ""), "not-configured");
    EXPECT_NE(error.value("message", "").find("openai.api_key"), std::string::npos);
    EXPECT_EQ(client.wait_closed(), recognize_close::not_configured);
  }
  // All places taken: the next socket is told and closed; a freed place is usable again.
  start(true, 2);
  {
    auto a = std::make_unique<RecognizeClient>(server->port(), server->token());
    RecognizeClient b(server->port(), server->token());
    EXPECT_EQ(a->next().value("type", ""), "ready");
    EXPECT_EQ(b.next().value("type", ""), "ready");
    RecognizeClient c(server->port(), server->token());
    EXPECT_EQ(c.next().value("error", ""), "too-many-sessions");
    EXPECT_EQ(c.wait_closed(), recognize_close::too_many);
    a.reset();
    ASSERT_TRUE(wait_until([&] { return server->server().connection_count() == 1; }));
    RecognizeClient d(server->port(), server->token());
    EXPECT_EQ(d.next().value("type", ""), "ready");
  }
  // The places of the sockets just closed are freed once the server has seen them go.
  ASSERT_TRUE(wait_until([&] { return server->server().connection_count() == 0; }));
  // Frames against the rules.
  struct Case {
    const char* name;
    std::string bytes;
    unsigned code;
  };
  const std::vector<Case> cases = {
      {"unmasked", client_frame(2, "ab", {.masked = false}), 1002},
      {"reserved opcode", client_frame(3, ""), 1002},
      {"text that is not UTF-8", client_frame(1, "\"caf\xe9\""), 1007},
      {"a message over 64 KiB", client_frame(2, std::string(70 * 1024, '\0')), 1009},
      {"a close code past 4999", client_frame(8, close_payload(5000)), 1002},
      {"close code 65535", client_frame(8, close_payload(65535)), 1002},
      {"a 64-bit length with its top bit set", std::string("\x82\xff\x80\0\0\0\0\0\0\0\x1b\x7f\xa5\x42", 14), 1002},
  };
  for (const auto& c : cases) {
    RecognizeClient client(server->port(), server->token());
    client.next_of("ready");
    client.send_raw(c.bytes);
    EXPECT_EQ(client.wait_closed(), c.code) << c.name;
  }
  // A message that is not ours is answered, and the socket stays.
  RecognizeClient client(server->port(), server->token());
  client.next_of("ready");
  client.send({{"type", "dance"}});
  EXPECT_EQ(client.next().value("error", ""), "bad-message");
  client.send_binary(join_bytes());
  EXPECT_EQ(client.next_of("final").value("phrase", 0), 1);
}

TEST_F(Recognition, AClientThatStopsReadingIsDropped) {
  // A raw client with a small receive buffer that sends messages, each answered, and never reads.
  net::io_context ioc;
  tcp::socket socket(ioc);
  socket.open(tcp::v4());
  socket.set_option(net::socket_base::receive_buffer_size(4096));
  socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), server->port()));
  const std::string upgrade = "GET /ws/recognize HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server->port()) +
                              "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Protocol: nuvora.token." +
                              server->token() + "\r\n\r\n";
  net::write(socket, net::buffer(upgrade));
  std::string head;
  net::read_until(socket, net::dynamic_buffer(head), "\r\n\r\n");
  std::string batch;
  for (int i = 0; i < 1000; ++i) batch += client_frame(1, "{\"type\":\"dance\"}");
  beast::error_code ec;
  for (int i = 0; i < 2000 && !ec; ++i) net::write(socket, net::buffer(batch), ec);
  EXPECT_TRUE(ec) << "the server never gave up on a client that does not read";
  EXPECT_TRUE(wait_until([&] { return server->server().connection_count() == 0; }));
}

}  // namespace
}  // namespace nuvora::test
