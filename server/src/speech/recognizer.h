#pragma once
// What the recognition socket needs of a speech-to-text engine: one phrase of 16 kHz mono samples
// in, its text out. The engine today is a cloud transcription service (transcriber.h); a local
// whisper-class engine with a model the user downloads would be another implementation.
// transcribe() blocks and runs on a worker thread, never on an I/O thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace nuvora {

class VendorSettings;

// A failure with the code the studio gets ("timeout", "network", "service", "refused") and a
// user-facing message.
class RecognitionError : public std::runtime_error {
 public:
  RecognitionError(std::string code, const std::string& message)
      : std::runtime_error(message), code_(std::move(code)) {}
  const std::string& code() const { return code_; }

 private:
  std::string code_;
};

struct RecognitionRequest {
  const std::vector<std::int16_t>* samples;
  int sample_rate = 16000;
  std::string language;  // ISO 639-1 ("en"), or empty to let the engine decide
  // Text so far, while a streaming engine is still working; called on the worker thread.
  std::function<void(const std::string&)> on_partial;
  const std::atomic<bool>* cancel = nullptr;
};

class Recognizer {
 public:
  virtual ~Recognizer() = default;
  // The name the studio is told ("openai", "transcription").
  virtual std::string name() const = 0;
  // The phrase's text (possibly empty for noise); throws RecognitionError.
  virtual std::string transcribe(const RecognitionRequest& request) = 0;
};

// The engine the settings name: an OpenAI-compatible service at transcription.url, else OpenAI
// when its key is set; nothing when neither is configured.
std::unique_ptr<Recognizer> configured_recognizer(const VendorSettings& settings);

// What the studio tells a user whose server has no speech-to-text service configured.
extern const char* const kRecognitionNotConfigured;

}  // namespace nuvora
