#pragma once
// Runs all speech synthesis on one thread, in arrival order, with a bounded queue; completions are
// called on that thread (callers post them back to their own executor).
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>

#include "speech/speech_engine.h"

namespace nuvora {

// The speech on success, else a user-facing error text.
using SpeechOutcome = std::variant<Speech, std::string>;
using SpeechDone = std::function<void(SpeechOutcome)>;

class SpeechWorker {
 public:
  SpeechWorker(std::unique_ptr<SpeechEngine> engine, std::size_t max_queued);
  ~SpeechWorker();
  SpeechWorker(const SpeechWorker&) = delete;
  SpeechWorker& operator=(const SpeechWorker&) = delete;

  // False (and `done` is not called) when the queue is full or the worker has stopped.
  bool submit(std::string text, std::string voice, SpeechDone done);
  // Fails every queued job, finishes the running one and joins the thread.
  void stop();

 private:
  struct Job {
    std::string text;
    std::string voice;
    SpeechDone done;
  };
  void run();

  std::unique_ptr<SpeechEngine> engine_;
  const std::size_t max_queued_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace nuvora
