#pragma once
// What the server needs from a speech synthesiser. The real one is espeak-ng; tests of the queue
// pass their own.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace nuvora {

struct Speech {
  std::vector<std::int16_t> samples;
  int sample_rate = 0;
};

class SpeechError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SpeechEngine {
 public:
  virtual ~SpeechEngine() = default;
  // Speaks plain text (never markup) with the named voice; throws SpeechError.
  virtual Speech synthesize(const std::string& text, const std::string& voice) = 0;
};

}  // namespace nuvora
