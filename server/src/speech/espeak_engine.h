#pragma once
#include "speech/speech_engine.h"

namespace nuvora {

// libespeak-ng in synchronous mode. espeak keeps global state, so every call in the process is
// serialised; the server additionally runs all synthesis on its one speech thread.
class EspeakEngine final : public SpeechEngine {
 public:
  // Longest speech returned; longer text is cut off there.
  static constexpr int kMaxSeconds = 120;
  Speech synthesize(const std::string& text, const std::string& voice) override;
};

}  // namespace nuvora
