#pragma once
// The server's one virtual camera: where its devices are found (or the Y4M stand-in named on the
// command line), and which socket holds it. One studio writes to it at a time.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "camera/camera_devices.h"
#include "camera/video_output.h"

namespace nuvora {

struct CameraSettings {
  // Set: no devices are looked for; this Y4M file stands in for one "Nuvora Camera".
  std::optional<std::string> standin_file;
  std::filesystem::path sysfs_dir = "/sys/devices/virtual/video4linux";
  std::filesystem::path dev_dir = "/dev";
  FrameSize size;  // what the device is set to: 1280x720 by default, the stage's size
  int fps = 30;
  std::chrono::milliseconds hold{100};
};

class CameraHub {
 public:
  CameraHub(CameraSettings settings, std::unique_ptr<VideoDevicePort> port);

  std::vector<CameraDevice> devices();
  std::vector<std::string> setup_commands() const;
  // The output for one of devices()' paths; nothing for a path not among them.
  std::unique_ptr<VideoOutput> output(const std::string& path);
  const CameraSettings& settings() const { return settings_; }

  bool claim();
  void release();

 private:
  CameraSettings settings_;
  std::unique_ptr<VideoDevicePort> port_;
  std::mutex mutex_;
  bool claimed_ = false;
};

}  // namespace nuvora
