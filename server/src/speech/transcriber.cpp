#include "speech/transcriber.h"

#include <nlohmann/json.hpp>

#include "config/vendor_settings.h"
#include "outbound/url.h"
#include "speech/wav.h"

namespace nuvora {

using json = nlohmann::json;

const char* const kRecognitionNotConfigured =
    "Avatar Voice in this window transcribes your speech through the studio server, and it has no "
    "speech-to-text service configured. Set openai.api_key (or transcription.url for another "
    "OpenAI-compatible service) in the server's settings file, ~/.config/nuvora/server.conf, or as "
    "NUVORA_OPENAI_API_KEY, then restart nuvora-server.";

std::unique_ptr<Recognizer> configured_recognizer(const VendorSettings& settings) {
  TranscriberSettings out;
  out.time_limit = std::chrono::seconds(std::stoul(settings.get("limits.transcription_time_limit")));
  if (settings.has("transcription.url")) {
    out.name = "transcription";
    out.label = "The speech-to-text service";
    out.base_url = settings.get("transcription.url");
    out.api_key = settings.get("transcription.api_key");
    out.model = settings.get("transcription.model");
  } else if (settings.has("openai.api_key")) {
    out.name = "openai";
    out.label = "OpenAI";
    out.base_url = settings.get("openai.base_url");
    out.api_key = settings.get("openai.api_key");
    out.model = settings.get("openai.transcribe_model");
  } else {
    return nullptr;
  }
  // whisper-1 and most compatible services do not stream; OpenAI ignores the flag for them.
  out.stream = out.model != "whisper-1";
  return std::make_unique<Transcriber>(std::move(out), Redactor(settings.secret_values()));
}

Transcriber::Transcriber(TranscriberSettings settings, Redactor redact)
    : settings_(std::move(settings)), redact_(std::move(redact)) {}

bool read_transcript_events(std::string& buffer, std::string& text) {
  bool done = false;
  for (;;) {
    // Events end with a blank line; "\r\n" line ends are allowed too.
    std::size_t end = buffer.find("\n\n");
    std::size_t skip = 2;
    if (const auto crlf = buffer.find("\r\n\r\n"); crlf != std::string::npos && crlf < end) {
      end = crlf;
      skip = 4;
    }
    if (end == std::string::npos) return done;
    const std::string event = buffer.substr(0, end);
    buffer.erase(0, end + skip);
    std::string data;
    std::size_t at = 0;
    while (at < event.size()) {
      std::size_t line_end = event.find('\n', at);
      if (line_end == std::string::npos) line_end = event.size();
      std::string_view line(event.data() + at, line_end - at);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line.starts_with("data:")) {
        line.remove_prefix(5);
        if (line.starts_with(' ')) line.remove_prefix(1);
        if (!data.empty()) data += '\n';
        data += line;
      }
      at = line_end + 1;
    }
    if (data.empty() || data == "[DONE]") continue;
    const json parsed = json::parse(data, nullptr, false);
    if (!parsed.is_object()) continue;
    const std::string type = parsed.value("type", "");
    if (type == "transcript.text.delta" && parsed.value("delta", json()).is_string()) {
      text += parsed["delta"].get<std::string>();
    } else if (type == "transcript.text.done" && parsed.value("text", json()).is_string()) {
      text = parsed["text"].get<std::string>();
      done = true;
    }
  }
}

std::string Transcriber::transcribe(const RecognitionRequest& request) {
  const auto wav = encode_wav(*request.samples, request.sample_rate);
  OutboundRequest call;
  call.method = "POST";
  call.url = join_url(settings_.base_url, "/v1/audio/transcriptions");
  if (!settings_.api_key.empty()) call.headers.emplace_back("Authorization", "Bearer " + settings_.api_key);
  call.form.push_back({"file", std::string(wav.begin(), wav.end()), "phrase.wav", "audio/wav"});
  call.form.push_back({"model", settings_.model, "", ""});
  call.form.push_back({"response_format", "json", "", ""});
  if (!request.language.empty()) call.form.push_back({"language", request.language, "", ""});
  if (settings_.stream) call.form.push_back({"stream", "true", "", ""});
  call.time_limit = settings_.time_limit;
  call.max_reply_bytes = 1024 * 1024;

  std::string events;
  std::string streamed;
  bool streaming = false;
  bool done = false;
  call.on_body = [&](std::string_view piece) {
    // Server-sent events start with a field or a comment; anything else is a plain reply.
    if (events.empty() && streamed.empty() && !streaming)
      streaming = piece.starts_with("data:") || piece.starts_with("event:") || piece.starts_with(":") ||
                  piece.starts_with("id:");
    if (!streaming) return;
    events.append(piece);
    const std::string before = streamed;
    done = read_transcript_events(events, streamed) || done;
    if (!done && streamed != before && request.on_partial) request.on_partial(streamed);
  };

  const VendorContext context{&redact_, request.cancel};
  OutboundReply reply;
  try {
    reply = call_vendor(context, settings_.label.c_str(), call);
  } catch (const VendorFailure& failure) {
    std::string text = failure.what();
    const char* code = "service";
    if (failure.status() == 504) code = "timeout";
    if (text.starts_with("Could not reach")) code = "network";
    if (text.find("refused the configured API key") != std::string::npos) code = "refused";
    // Any other 4xx refuses the request itself, most often a model the service does not offer (the
    // default whisper-1 exists only at OpenAI): that does not heal by itself, so say which model.
    if (text.find(" failed (4") != std::string::npos) {
      code = "refused";
      text += " (the service was asked for the model \"" + settings_.model +
              "\"; set transcription.model to one it offers)";
    }
    throw RecognitionError(code, text);
  }
  if (streaming) {
    if (!done)
      throw RecognitionError("service", settings_.label + " ended its transcript stream without the final text");
    return streamed;
  }
  const json parsed = json::parse(reply.body, nullptr, false);
  if (!parsed.is_object() || !parsed.value("text", json()).is_string())
    throw RecognitionError("service", settings_.label + " sent a transcription reply without text");
  return parsed["text"].get<std::string>();
}

}  // namespace nuvora
