#pragma once
// One socket of "/ws/recognize": the studio streams its microphone as 16 kHz mono 16-bit PCM in
// binary frames; the phrase cutter finds phrase ends, each phrase is transcribed on the hub's
// workers one after another, and the text comes back as JSON, in order:
//   {"type":"ready","engine","sampleRate"}          once, when the socket is open
//   {"type":"interim","phrase","text"}              while a streaming service is working
//   {"type":"final","phrase","text"}                a phrase's text
//   {"type":"error","error":code,"message"[,"phrase"]}
// Text frames from the studio: {"type":"start","language":"en-US"} (the language hint),
// {"type":"flush"} (end the phrase in progress now), {"type":"reset"} (drop it).
// The frames themselves (sizes, masking, UTF-8, close codes) are Boost.Beast's.
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "connection_registry.h"
#include "net_types.h"
#include "speech/audio_allowance.h"
#include "speech/phrase_cutter.h"
#include "speech/screened_socket.h"

namespace nuvora {

struct ServerContext;
class RecognitionHub;

namespace recognize_close {
// The server has no speech-to-text service: the error message says what to configure.
inline constexpr std::uint16_t not_configured = 4003;
// All recognition places are taken (RFC 6455 "try again later").
inline constexpr std::uint16_t too_many = 1013;
}  // namespace recognize_close

class RecognizeSession : public Closable, public std::enable_shared_from_this<RecognizeSession> {
 public:
  struct Origin {
    std::string client;
    std::chrono::steady_clock::time_point started;
    std::string protocol;  // the subprotocol the upgrade answers with
  };
  RecognizeSession(Socket&& socket, ServerContext& context, RecognitionHub& hub, ConnectionRegistry::Ticket ticket,
                   Origin origin);
  ~RecognizeSession() override;

  void run(boost::beast::http::request<boost::beast::http::string_body> request);
  void shut_down() override;

 private:
  struct Waiting {
    int number;
    std::vector<std::int16_t> samples;
  };
  void on_accept(boost::beast::error_code ec);
  void read();
  void on_read(boost::beast::error_code ec, std::size_t bytes);
  void take_audio(const char* data, std::size_t size);
  // Whether this much audio is within the socket's and the process's real-time allowance.
  bool within_real_time(std::size_t bytes);
  void take_text(const std::string& text);
  void enqueue(Phrase phrase);
  void pump();
  void finished(int number, std::string text, std::string code, std::string message);
  void send(const nlohmann::json& message);
  void write_next();
  void close(std::uint16_t code, const std::string& reason);
  void drop();

  boost::beast::websocket::stream<ScreenedSocket> ws_;
  boost::beast::flat_buffer buffer_;
  ServerContext& context_;
  RecognitionHub& hub_;
  ConnectionRegistry::Ticket ticket_;
  Origin origin_;
  PhraseCutter cutter_;
  AudioAllowance audio_;
  bool too_fast_ = false;  // audio is being dropped for running ahead of real time (told once)
  std::string language_;
  bool has_carry_ = false;  // an odd byte of a sample split across frames
  char carry_ = 0;
  bool in_place_ = false;  // holds one of the hub's session places
  bool open_ = false;
  bool closing_ = false;
  bool closed_ = false;
  std::deque<Waiting> waiting_;
  bool transcribing_ = false;
  int next_phrase_ = 1;
  std::deque<std::string> out_;
  std::size_t out_bytes_ = 0;
  bool writing_ = false;
  bool reading_ = false;
  bool close_pending_ = false;
  boost::beast::websocket::close_reason close_reason_;
};

}  // namespace nuvora
