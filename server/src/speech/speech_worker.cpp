#include "speech/speech_worker.h"

namespace nuvora {

SpeechWorker::SpeechWorker(std::unique_ptr<SpeechEngine> engine, std::size_t max_queued)
    : engine_(std::move(engine)), max_queued_(max_queued), thread_([this] { run(); }) {}

SpeechWorker::~SpeechWorker() { stop(); }

bool SpeechWorker::submit(std::string text, std::string voice, SpeechDone done) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || queue_.size() >= max_queued_) return false;
    queue_.push_back(Job{std::move(text), std::move(voice), std::move(done)});
  }
  wake_.notify_one();
  return true;
}

void SpeechWorker::stop() {
  std::deque<Job> dropped;
  {
    std::lock_guard lock(mutex_);
    if (stopping_ && !thread_.joinable()) return;
    stopping_ = true;
    dropped.swap(queue_);
  }
  wake_.notify_all();
  for (auto& job : dropped) job.done(std::string("The server is shutting down"));
  if (thread_.joinable()) thread_.join();
}

void SpeechWorker::run() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    SpeechOutcome outcome;
    try {
      outcome = engine_->synthesize(job.text, job.voice);
    } catch (const SpeechError& error) {
      outcome = std::string(error.what());
    } catch (const std::exception&) {
      outcome = std::string("Local speech synthesis failed");
    }
    job.done(std::move(outcome));
  }
}

}  // namespace nuvora
