#include "speech/recognition_hub.h"

namespace nuvora {

RecognitionHub::RecognitionHub(std::unique_ptr<Recognizer> engine, std::size_t max_sessions, double streams,
                               double burst, unsigned threads, std::size_t max_queued)
    : engine_(std::move(engine)),
      max_sessions_(max_sessions),
      audio_(streams, streams * burst),
      pool_(threads, max_queued) {}

bool RecognitionHub::take_audio(double seconds) {
  std::lock_guard lock(audio_mutex_);
  return audio_.take(seconds);
}

bool RecognitionHub::enter() {
  std::size_t now = sessions_.load();
  do {
    if (now >= max_sessions_) return false;
  } while (!sessions_.compare_exchange_weak(now, now + 1));
  return true;
}

void RecognitionHub::leave() { sessions_.fetch_sub(1); }

void RecognitionHub::stop() {
  cancelled_ = true;
  pool_.stop();
}

}  // namespace nuvora
