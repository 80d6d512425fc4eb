#pragma once
// Writes the studio's frames to the opened device on a thread of its own, so a slow device never
// holds up the socket. The newest frame wins: one that arrives while the previous is still being
// written replaces any frame waiting. When no frame comes for `hold`, the last picture is written
// again, so that a call app reading the device keeps getting frames (the paused picture, a stall).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "camera/camera_frame.h"
#include "camera/video_output.h"

namespace nuvora {

class CameraWriter {
 public:
  struct Stats {
    std::uint64_t written = 0;   // frames from the page written
    std::uint64_t replaced = 0;  // frames dropped for a newer one before they were written
    std::uint64_t repeated = 0;  // held pictures written again
  };
  using OnError = std::function<void(const OutputError&)>;

  // `output` is open already; the writer takes it and converts every frame to `size`.
  CameraWriter(std::unique_ptr<VideoOutput> output, FrameSize size, std::chrono::milliseconds hold, OnError on_error);
  ~CameraWriter();
  CameraWriter(const CameraWriter&) = delete;
  CameraWriter& operator=(const CameraWriter&) = delete;

  // One whole frame message, header included, already checked by parse_frame_message.
  void submit(std::vector<std::uint8_t> message);
  Stats stats() const;

 private:
  void run();
  bool write_picture();

  std::unique_ptr<VideoOutput> output_;
  const FrameSize size_;
  const std::chrono::milliseconds hold_;
  OnError on_error_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::uint8_t> waiting_;
  bool has_waiting_ = false;
  bool stopping_ = false;
  bool failed_ = false;
  Stats stats_;
  std::vector<std::uint8_t> picture_;  // the last picture written (writer thread only)
  std::thread thread_;
};

}  // namespace nuvora
