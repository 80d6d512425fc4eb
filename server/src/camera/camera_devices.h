#pragma once
// Finding the v4l2 loopback devices to write to: every /sys/devices/virtual/video4linux/<node>/name,
// confirmed by the driver itself (VIDIOC_QUERYCAP through the port), those labelled for Nuvora
// first. And, when there is none, the one-time set-up that makes one.
#include <filesystem>
#include <string>
#include <vector>

#include "camera/video_output.h"

namespace nuvora {

struct CameraDevice {
  std::string path;   // /dev/videoN
  std::string label;  // the card label the module was given
  bool for_nuvora = false;
};

inline constexpr const char* kLoopbackDriver = "v4l2 loopback";
inline constexpr const char* kCameraLabel = "Nuvora Camera";

std::vector<CameraDevice> find_loopback_devices(const std::filesystem::path& sysfs_dir,
                                                const std::filesystem::path& dev_dir, VideoDevicePort& port);

// The commands that create a "Nuvora Camera" device now and at every boot, with a device number
// that none of the existing video nodes uses.
std::vector<std::string> camera_setup_commands(const std::filesystem::path& sysfs_dir);

}  // namespace nuvora
