#include "camera/camera_hub.h"

#include <algorithm>

namespace nuvora {

CameraHub::CameraHub(CameraSettings settings, std::unique_ptr<VideoDevicePort> port)
    : settings_(std::move(settings)), port_(std::move(port)) {}

std::vector<CameraDevice> CameraHub::devices() {
  if (settings_.standin_file) return {{*settings_.standin_file, std::string(kCameraLabel) + " (Y4M file)", true}};
  std::lock_guard lock(mutex_);
  return find_loopback_devices(settings_.sysfs_dir, settings_.dev_dir, *port_);
}

std::vector<std::string> CameraHub::setup_commands() const { return camera_setup_commands(settings_.sysfs_dir); }

std::unique_ptr<VideoOutput> CameraHub::output(const std::string& path) {
  // Only a path the listing gave out is opened: the page names a device, never a file.
  const auto listed = devices();
  if (std::none_of(listed.begin(), listed.end(), [&](const CameraDevice& d) { return d.path == path; })) return {};
  if (settings_.standin_file) return make_y4m_output(path);
  // Locked only now because devices() takes the same mutex, which is not recursive; locking
  // earlier would deadlock.
  std::lock_guard lock(mutex_);
  return port_->output(path);
}

// Each true result needs one release() later. The hub does not record the holder, so a caller that
// got false must not release.
bool CameraHub::claim() {
  std::lock_guard lock(mutex_);
  if (claimed_) return false;
  claimed_ = true;
  return true;
}

void CameraHub::release() {
  std::lock_guard lock(mutex_);
  claimed_ = false;
}

}  // namespace nuvora
