#include "speech/recognize_session.h"

#include <boost/asio/post.hpp>
#include <boost/beast/websocket.hpp>
#include <cctype>

#include "server_context.h"
#include "speech/recognition_hub.h"

namespace nuvora {

namespace beast = boost::beast;
namespace net = boost::asio;
namespace websocket = beast::websocket;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// Phrases waiting behind the one being transcribed; a speaker this far ahead of the service loses
// the newest phrase (and is told) rather than the wait growing without end.
constexpr std::size_t kMaxWaitingPhrases = 4;

// "en-US" -> "en": the transcription services take ISO 639-1 codes. Anything else is no hint.
std::string language_hint(const std::string& tag) {
  std::string code;
  for (const char c : tag) {
    if (c == '-' || c == '_') break;
    if (!std::isalpha(static_cast<unsigned char>(c))) return {};
    code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return code.size() == 2 || code.size() == 3 ? code : std::string();
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

json error_json(const std::string& code, const std::string& message) {
  return {{"type", "error"}, {"error", code}, {"message", message}};
}

}  // namespace

RecognizeSession::RecognizeSession(Socket&& socket, ServerContext& context, RecognitionHub& hub,
                                   ConnectionRegistry::Ticket ticket, Origin origin)
    : ws_(std::move(socket)),
      context_(context),
      hub_(hub),
      ticket_(std::move(ticket)),
      origin_(std::move(origin)),
      audio_(1.0, context.limits.recognize_burst_seconds) {}

RecognizeSession::~RecognizeSession() {
  if (in_place_) hub_.leave();
}

void RecognizeSession::run(beast::http::request<beast::http::string_body> request) {
  ticket_.track(weak_from_this());
  websocket::stream_base::timeout timeout{};
  timeout.handshake_timeout = context_.limits.ws_handshake;
  timeout.idle_timeout = context_.limits.ws_idle;
  timeout.keep_alive_pings = true;
  ws_.set_option(timeout);
  ws_.read_message_max(context_.limits.ws_message_bytes);
  ws_.auto_fragment(false);
  ws_.set_option(websocket::stream_base::decorator([protocol = origin_.protocol](websocket::response_type& response) {
    response.set(beast::http::field::server, "nuvora-server");
    if (!protocol.empty()) response.set(beast::http::field::sec_websocket_protocol, protocol);
  }));
  ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) { self->on_accept(ec); });
}

void RecognizeSession::on_accept(beast::error_code ec) {
  if (context_.log) {
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - origin_.started);
    context_.log(request_log_line(origin_.client, "GET", "/ws/recognize", ec ? 400 : 101, took));
  }
  if (ec || closed_) return drop();
  open_ = true;
  Recognizer* engine = hub_.engine();
  if (engine == nullptr) {
    send(error_json("not-configured", kRecognitionNotConfigured));
    return close(recognize_close::not_configured, "No speech-to-text service is configured");
  }
  if (!hub_.enter()) {
    send(error_json("too-many-sessions", "Too many speech recognition sessions are open on this server"));
    return close(recognize_close::too_many, "Too many speech recognition sessions");
  }
  in_place_ = true;
  send({{"type", "ready"}, {"engine", engine->name()}, {"sampleRate", cutter_.rules().sample_rate}});
  read();
}

void RecognizeSession::read() {
  reading_ = true;
  ws_.async_read(buffer_,
                 [self = shared_from_this()](beast::error_code ec, std::size_t bytes) { self->on_read(ec, bytes); });
}

void RecognizeSession::on_read(beast::error_code ec, std::size_t) {
  reading_ = false;
  // Beast has already answered a close, or failed the connection with the fitting code (1002,
  // 1007, 1009) and sent it; after our own close, this is the peer's answer.
  if (ec) return drop();
  const auto data = buffer_.cdata();
  const auto* bytes = static_cast<const char*>(data.data());
  if (closing_) {
    // Past our close, what still comes is read only to reach the peer's answer.
  } else if (ws_.got_binary()) {
    take_audio(bytes, data.size());
  } else {
    take_text(std::string(bytes, data.size()));
  }
  buffer_.consume(buffer_.size());
  if (!closed_) read();
}

bool RecognizeSession::within_real_time(std::size_t bytes) {
  const double seconds = static_cast<double>(bytes) / (2.0 * cutter_.rules().sample_rate);
  if (audio_.take(seconds) && hub_.take_audio(seconds)) {
    too_fast_ = false;
    return true;
  }
  // The audio is dropped, with the phrase it was part of; the socket stays usable.
  if (!too_fast_) {
    send(error_json("too-fast", "Audio is arriving faster than real time; it is dropped until it slows down"));
    cutter_.reset();
    has_carry_ = false;
  }
  too_fast_ = true;
  return false;
}

void RecognizeSession::take_audio(const char* data, std::size_t size) {
  if (!within_real_time(size)) return;
  // Little-endian 16-bit samples; a frame may end in the middle of one.
  std::vector<std::int16_t> samples;
  samples.reserve((size + 1) / 2);
  std::size_t at = 0;
  auto sample = [](unsigned char low, unsigned char high) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
  };
  if (has_carry_ && size > 0) {
    samples.push_back(sample(static_cast<unsigned char>(carry_), static_cast<unsigned char>(data[0])));
    has_carry_ = false;
    at = 1;
  }
  for (; at + 1 < size; at += 2)
    samples.push_back(sample(static_cast<unsigned char>(data[at]), static_cast<unsigned char>(data[at + 1])));
  if (at < size) {
    carry_ = data[at];
    has_carry_ = true;
  }
  std::vector<Phrase> phrases;
  cutter_.feed(samples, phrases);
  for (auto& phrase : phrases) enqueue(std::move(phrase));
}

void RecognizeSession::take_text(const std::string& text) {
  const json message = json::parse(text, nullptr, false);
  const std::string type =
      message.is_object() ? message.value("type", json()).is_string() ? message["type"].get<std::string>() : "" : "";
  if (type == "start") {
    const auto language = message.value("language", json());
    language_ = language.is_string() ? language_hint(language.get<std::string>()) : std::string();
    return;
  }
  if (type == "flush") {
    if (auto phrase = cutter_.flush()) enqueue(std::move(*phrase));
    has_carry_ = false;
    return;
  }
  if (type == "reset") {
    cutter_.reset();
    has_carry_ = false;
    return;
  }
  send(error_json("bad-message",
                  message.is_object()
                      ? "Unknown message type; send \"start\", \"flush\" or \"reset\", and audio as binary frames"
                      : "Messages must be JSON objects; audio goes in binary frames"));
}

void RecognizeSession::enqueue(Phrase phrase) {
  const int number = next_phrase_++;
  if (waiting_.size() >= kMaxWaitingPhrases) {
    json message = error_json("busy", "Speech recognition is behind; a phrase was skipped");
    message["phrase"] = number;
    return send(message);
  }
  waiting_.push_back({number, std::move(phrase.samples)});
  pump();
}

// One phrase at a time per socket, so that results come back in the order they were spoken.
void RecognizeSession::pump() {
  if (transcribing_ || waiting_.empty() || closed_) return;
  auto job_phrase = std::make_shared<Waiting>(std::move(waiting_.front()));
  waiting_.pop_front();
  transcribing_ = true;
  auto self = shared_from_this();
  auto executor = ws_.get_executor();
  Recognizer* engine = hub_.engine();
  const std::string language = language_;
  const auto* cancel = hub_.cancelled();
  const bool taken = hub_.submit([self, executor, engine, job_phrase, language, cancel](bool dropped) {
    const int number = job_phrase->number;
    if (dropped) {
      return net::post(executor,
                       [self, number] { self->finished(number, {}, "cancelled", "The server is shutting down"); });
    }
    std::string text;
    std::string code;
    std::string message;
    try {
      RecognitionRequest request{&job_phrase->samples, 16000, language, nullptr, cancel};
      request.on_partial = [&](const std::string& partial) {
        net::post(executor, [self, number, partial = trimmed(partial)] {
          if (!partial.empty()) self->send({{"type", "interim"}, {"phrase", number}, {"text", partial}});
        });
      };
      text = trimmed(engine->transcribe(request));
    } catch (const RecognitionError& error) {
      code = error.code();
      message = error.what();
    } catch (const std::exception&) {
      code = "service";
      message = "Speech recognition failed inside the server";
    }
    net::post(executor,
              [self, number, text = std::move(text), code = std::move(code), message = std::move(message)]() mutable {
                self->finished(number, std::move(text), std::move(code), std::move(message));
              });
  });
  if (!taken) {
    transcribing_ = false;
    json message = error_json("busy", "Speech recognition is busy on this server; a phrase was skipped");
    message["phrase"] = job_phrase->number;
    send(message);
  }
}

void RecognizeSession::finished(int number, std::string text, std::string code, std::string message) {
  transcribing_ = false;
  if (code.empty()) {
    send({{"type", "final"}, {"phrase", number}, {"text", text}});
  } else {
    json reply = error_json(code, message);
    reply["phrase"] = number;
    send(reply);
  }
  pump();
}

void RecognizeSession::send(const json& message) {
  if (!open_ || closing_ || closed_) return;
  std::string text = message.dump(-1, ' ', false, json::error_handler_t::replace);
  // A client that stops reading while results pile up is dropped, as on the signalling socket.
  const auto& limits = context_.limits;
  if (out_.size() >= limits.ws_queue_messages || out_bytes_ + text.size() > limits.ws_queue_bytes) return drop();
  out_bytes_ += text.size();
  out_.push_back(std::move(text));
  if (!writing_) write_next();
}

void RecognizeSession::write_next() {
  if (closed_) return;
  if (out_.empty()) {
    if (close_pending_) {
      close_pending_ = false;
      writing_ = true;
      ws_.async_close(close_reason_, [self = shared_from_this()](beast::error_code ec) {
        self->writing_ = false;
        if (ec) return self->drop();
        // The peer's answer to the close ends the read under way (or one started for it).
        if (!self->reading_) self->read();
      });
    }
    return;
  }
  writing_ = true;
  ws_.text(true);
  ws_.async_write(net::buffer(out_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
    self->writing_ = false;
    if (ec) return self->drop();
    self->out_bytes_ -= self->out_.front().size();
    self->out_.pop_front();
    self->write_next();
  });
}

// Sends what is queued, then the close frame with this code.
void RecognizeSession::close(std::uint16_t code, const std::string& reason) {
  if (closing_ || closed_) return;
  closing_ = true;
  close_reason_.code = code;
  close_reason_.reason = reason;
  close_pending_ = true;
  if (!writing_) write_next();
}

void RecognizeSession::drop() {
  if (closed_) return;
  closed_ = true;
  waiting_.clear();
  if (in_place_) {
    in_place_ = false;
    hub_.leave();
  }
  beast::error_code ignored;
  beast::get_lowest_layer(ws_).close(ignored);
}

void RecognizeSession::shut_down() {
  net::post(ws_.get_executor(), [self = shared_from_this()] {
    if (!self->open_) return self->drop();
    self->close(websocket::close_code::going_away, "The server is stopping");
  });
}

}  // namespace nuvora
