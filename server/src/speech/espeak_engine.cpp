#include "speech/espeak_engine.h"

#include <espeak-ng/speak_lib.h>

#include <mutex>

namespace nuvora {
namespace {

std::mutex& espeak_mutex() {
  static std::mutex mutex;
  return mutex;
}

struct Capture {
  std::vector<std::int16_t>* samples;
  std::size_t max_samples;
};

int collect(short* wav, int count, espeak_EVENT* events) {
  auto* capture = static_cast<Capture*>(events != nullptr ? events->user_data : nullptr);
  if (capture == nullptr || wav == nullptr || count <= 0) return 0;
  capture->samples->insert(capture->samples->end(), wav, wav + count);
  return capture->samples->size() >= capture->max_samples ? 1 : 0;  // 1 stops synthesis
}

// Called with the mutex held; returns the output sample rate.
int initialise() {
  static int rate = 0;
  if (rate == 0) {
    rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0) {
      rate = 0;
      throw SpeechError("Local speech engine (espeak-ng) could not start");
    }
    espeak_SetSynthCallback(collect);
  }
  return rate;
}

}  // namespace

Speech EspeakEngine::synthesize(const std::string& text, const std::string& voice) {
  std::lock_guard lock(espeak_mutex());
  Speech speech;
  speech.sample_rate = initialise();
  if (espeak_SetVoiceByName(voice.c_str()) != EE_OK && espeak_SetVoiceByName("en-us") != EE_OK)
    throw SpeechError("Local speech engine has no voice for " + voice);
  Capture capture{&speech.samples, static_cast<std::size_t>(speech.sample_rate) * kMaxSeconds};
  // espeakCHARS_UTF8 without espeakSSML: the text is read as text, never as markup.
  const auto status =
      espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &capture);
  if (status != EE_OK) throw SpeechError("Local speech synthesis failed");
  if (speech.samples.size() > capture.max_samples) speech.samples.resize(capture.max_samples);
  return speech;
}

}  // namespace nuvora
