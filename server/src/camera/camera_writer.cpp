/*
 * Writes camera frames to a video output on a thread of its own, so the submitter never waits for
 * the device. A single slot holds the newest message, and a newer one replaces it. When nothing
 * arrives within the hold time, the last picture is written again. The first write error ends the
 * thread.
 */
#include "camera/camera_writer.h"

namespace nuvora {

CameraWriter::CameraWriter(std::unique_ptr<VideoOutput> output, FrameSize size, std::chrono::milliseconds hold,
                           OnError on_error)
    : output_(std::move(output)), size_(size), hold_(hold), on_error_(std::move(on_error)) {
  // Started in the body, when all members are initialised, as run() uses them at once.
  thread_ = std::thread([this] { run(); });
}

CameraWriter::~CameraWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void CameraWriter::submit(std::vector<std::uint8_t> message) {
  {
    std::lock_guard lock(mutex_);
    if (failed_) return;
    if (has_waiting_) ++stats_.replaced;
    waiting_ = std::move(message);
    has_waiting_ = true;
  }
  wake_.notify_one();
}

CameraWriter::Stats CameraWriter::stats() const {
  std::lock_guard lock(mutex_);
  return stats_;
}

void CameraWriter::run() {
  std::vector<std::uint8_t> message;
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const bool woke = wake_.wait_for(lock, hold_, [this] { return stopping_ || has_waiting_; });
    if (stopping_) break;
    bool repeat = false;
    if (woke) {
      message.swap(waiting_);
      has_waiting_ = false;
    } else if (!picture_.empty()) {
      repeat = true;
    } else {
      continue;
    }
    // Converting and writing happen unlocked, so submit() is not held up by a slow device.
    lock.unlock();
    if (!repeat) {
      const auto parsed = parse_frame_message(message.data(), message.size());
      // Dereferenced unchecked: submitted messages must already have passed parse_frame_message.
      to_i420(*parsed.frame, size_, picture_);
    }
    const bool ok = write_picture();
    lock.lock();
    if (!ok) {
      // From here submit() discards its messages, as no thread is left to take them.
      failed_ = true;
      break;
    }
    ++(repeat ? stats_.repeated : stats_.written);
  }
}

bool CameraWriter::write_picture() {
  if (const auto error = output_->write(picture_.data(), picture_.size())) {
    if (on_error_) on_error_(*error);
    return false;
  }
  return true;
}

}  // namespace nuvora
