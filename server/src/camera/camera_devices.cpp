/*
 * Lists the video nodes in sysfs, keeps those whose driver reports a loopback output, and puts the
 * ones labelled for Nuvora first. The same node scan also gives the set-up commands a device
 * number that is still free. Both directories and the device port are passed in, so nothing here
 * fixes where devices are looked for.
 */
#include "camera/camera_devices.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>

namespace nuvora {

namespace fs = std::filesystem;

namespace {

// "video12" -> 12; -1 for a node of another kind.
int node_number(const std::string& name) {
  // Size 5 is a bare "video" without a number. The cap of 9 allows at most four digits, so the
  // number stays within 9999 and cannot overflow.
  if (name.rfind("video", 0) != 0 || name.size() == 5 || name.size() > 9) return -1;
  int number = 0;
  for (std::size_t i = 5; i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return -1;
    number = number * 10 + (name[i] - '0');
  }
  return number;
}

std::string first_line(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

bool names_nuvora(std::string label) {
  std::transform(label.begin(), label.end(), label.begin(), [](unsigned char c) { return std::tolower(c); });
  return label.find("nuvora") != std::string::npos;
}

std::vector<std::pair<int, std::string>> video_nodes(const fs::path& sysfs_dir) {
  std::vector<std::pair<int, std::string>> nodes;
  std::error_code ec;
  // The error_code overloads keep a missing directory from throwing: the scan just ends, with
  // whatever was found so far.
  for (fs::directory_iterator it(sysfs_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const auto name = it->path().filename().string();
    if (const int number = node_number(name); number >= 0) nodes.emplace_back(number, name);
  }
  // Directory order is unspecified. Sorting on the number rather than the name puts video2 before
  // video10.
  std::sort(nodes.begin(), nodes.end());
  return nodes;
}

}  // namespace

std::vector<CameraDevice> find_loopback_devices(const fs::path& sysfs_dir, const fs::path& dev_dir,
                                                VideoDevicePort& port) {
  std::vector<CameraDevice> devices;
  for (const auto& [number, name] : video_nodes(sysfs_dir)) {
    const std::string path = (dev_dir / name).string();
    const auto caps = port.query(path);
    // A node that cannot be queried, belongs to another driver or takes no output is skipped,
    // since frames could not be written to it.
    if (!caps || caps->driver != kLoopbackDriver || !caps->video_output) continue;
    std::string label = first_line(sysfs_dir / name / "name");
    if (label.empty()) label = caps->card;
    devices.push_back({path, label, names_nuvora(label)});
  }
  // Stable, so numeric order survives within each group: video0 "A", video2 "B", video10 "Nuvora
  // Camera" becomes video10, video0, video2.
  std::stable_partition(devices.begin(), devices.end(), [](const CameraDevice& d) { return d.for_nuvora; });
  return devices;
}

std::vector<std::string> camera_setup_commands(const fs::path& sysfs_dir) {
  std::set<int> taken;
  for (const auto& node : video_nodes(sysfs_dir)) taken.insert(node.first);
  // The search starts at 10 and counts nodes of every driver as taken: with 10 and 11 in use it
  // gives 12.
  int number = 10;
  while (taken.count(number)) ++number;
  const std::string options =
      "video_nr=" + std::to_string(number) + " card_label=\"" + kCameraLabel + "\" exclusive_caps=1";
  // The same options go to modprobe and into modprobe.d, so the device keeps its number and label
  // after a restart.
  return {
      "sudo apt install v4l2loopback-dkms",
      "sudo modprobe v4l2loopback " + options,
      "echo 'options v4l2loopback " + options + "' | sudo tee /etc/modprobe.d/nuvora-camera.conf",
      "echo v4l2loopback | sudo tee /etc/modules-load.d/nuvora-camera.conf",
  };
}

}  // namespace nuvora
