#pragma once
// What every recognition socket shares: the engine the settings name (or none), the worker threads
// that run it (never the I/O threads: a phrase may wait seconds on a cloud service) and the bound
// on open sessions.
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>

#include "outbound/outbound_client.h"
#include "speech/audio_allowance.h"
#include "speech/recognizer.h"

namespace nuvora {

class RecognitionHub {
 public:
  // `streams` real-time streams of audio for the whole process, `burst` seconds ahead each.
  RecognitionHub(std::unique_ptr<Recognizer> engine, std::size_t max_sessions, double streams = 2, double burst = 3,
                 unsigned threads = 4, std::size_t max_queued = 32);
  ~RecognitionHub() { stop(); }
  RecognitionHub(const RecognitionHub&) = delete;
  RecognitionHub& operator=(const RecognitionHub&) = delete;

  Recognizer* engine() const { return engine_.get(); }
  // Takes a session place; false when all are taken.
  bool enter();
  void leave();
  // Takes `seconds` of audio from the process's allowance; false when the process is at its rate.
  bool take_audio(double seconds);
  // Runs a phrase's work on the workers; false when they are stopped or too many phrases wait.
  bool submit(OutboundPool::Job job) { return pool_.submit(std::move(job)); }
  const std::atomic<bool>* cancelled() const { return &cancelled_; }
  // Transfers in flight give up, queued phrases are dropped; idempotent.
  void stop();

 private:
  std::unique_ptr<Recognizer> engine_;
  const std::size_t max_sessions_;
  std::atomic<std::size_t> sessions_{0};
  std::atomic<bool> cancelled_{false};
  std::mutex audio_mutex_;
  AudioAllowance audio_;
  OutboundPool pool_;
};

}  // namespace nuvora
