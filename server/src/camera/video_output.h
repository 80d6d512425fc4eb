#pragma once
// The port to a video output device: the v4l2 loopback device in use, a Y4M file for tests and
// machines without one. `open` sets the format once; `write` takes one whole I420 picture.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "camera/camera_frame.h"

namespace nuvora {

struct OutputError {
  // "busy": another program holds the device; "format": it refuses the format; "io": anything else.
  std::string code;
  std::string message;
};

class VideoOutput {
 public:
  virtual ~VideoOutput() = default;
  virtual std::optional<OutputError> open(FrameSize size, int fps) = 0;
  virtual std::optional<OutputError> write(const std::uint8_t* picture, std::size_t bytes) = 0;
};

// What the driver of a video device says of itself (VIDIOC_QUERYCAP): its driver name and whether
// it takes output; empty when it cannot be asked.
struct DeviceCaps {
  std::string driver;
  std::string card;
  bool video_output = false;
};

class VideoDevicePort {
 public:
  virtual ~VideoDevicePort() = default;
  virtual std::optional<DeviceCaps> query(const std::string& path) = 0;
  virtual std::unique_ptr<VideoOutput> output(const std::string& path) = 0;
};

// The kernel's devices through ioctl and write (v4l2_device.cpp).
std::unique_ptr<VideoDevicePort> make_v4l2_port();

// A Y4M file per "device" path: the stand-in used where no v4l2 loopback device exists.
std::unique_ptr<VideoOutput> make_y4m_output(const std::string& file);

}  // namespace nuvora
