#pragma once
// Speech recognition through an OpenAI-style transcription endpoint (POST /v1/audio/transcriptions,
// multipart: the phrase as a WAV file, the model, the language). With `stream` the reply comes as
// server-sent events (transcript.text.delta, transcript.text.done) whose deltas become interim
// text; a service that ignores `stream` answers plain JSON ({"text"}), which is read as well.
#include <chrono>
#include <string>

#include "speech/recognizer.h"
#include "vendors/vendor_call.h"

namespace nuvora {

struct TranscriberSettings {
  std::string name;   // "openai" or "transcription"
  std::string label;  // for messages: "OpenAI", "The speech-to-text service"
  std::string base_url;
  std::string api_key;  // may be empty (a service on this machine)
  std::string model;
  bool stream = true;
  std::chrono::milliseconds time_limit{15'000};
};

class Transcriber : public Recognizer {
 public:
  Transcriber(TranscriberSettings settings, Redactor redact);
  std::string name() const override { return settings_.name; }
  std::string transcribe(const RecognitionRequest& request) override;

 private:
  TranscriberSettings settings_;
  Redactor redact_;
};

// Reads server-sent events out of `buffer` (complete ones are removed): deltas are appended to
// `text`, a done event replaces it. True when a done event was seen.
bool read_transcript_events(std::string& buffer, std::string& text);

}  // namespace nuvora
