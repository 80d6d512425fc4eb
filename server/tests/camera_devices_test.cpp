// Finding the virtual camera's device in a made-up /sys tree, each node's driver answered by a fake
// port; and the one-time set-up commands when there is none.
#include "camera/camera_devices.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "camera/camera_hub.h"

namespace nuvora::test {
namespace {

namespace fs = std::filesystem;

class NoOutput : public VideoOutput {
 public:
  std::optional<OutputError> open(FrameSize, int) override { return std::nullopt; }
  std::optional<OutputError> write(const std::uint8_t*, std::size_t) override { return std::nullopt; }
};

// Answers queries from a map the test fills. A path missing from it gives nullopt, as for a node
// that cannot be opened.
class FakeDevices : public VideoDevicePort {
 public:
  std::map<std::string, DeviceCaps> caps;
  // Belongs to the test and must outlive this object; through it a test can read the calls after
  // the hub has taken over the port.
  std::vector<std::string>* opened = nullptr;
  std::optional<DeviceCaps> query(const std::string& path) override {
    const auto it = caps.find(path);
    if (it == caps.end()) return std::nullopt;
    return it->second;
  }
  std::unique_ptr<VideoOutput> output(const std::string& path) override {
    if (opened) opened->push_back(path);
    return std::make_unique<NoOutput>();
  }
};

class SysTree {
 public:
  // The process id keeps test programs running side by side apart, and the counter keeps trees
  // within one program apart, so the destructor does not remove another tree's files.
  SysTree()
      : root_(fs::temp_directory_path() /
              ("nuvora-sys-" + std::to_string(::getpid()) + "-" + std::to_string(++count_))) {
    fs::create_directories(root_);
  }
  ~SysTree() { fs::remove_all(root_); }
  void node(const std::string& name, const std::string& label) {
    fs::create_directories(root_ / name);
    // The line ends in a newline, as in the real /sys, while the labels expected below have none,
    // so the finder must strip it.
    std::ofstream(root_ / name / "name") << label << "\n";
  }
  const fs::path& path() const { return root_; }

 private:
  static inline int count_ = 0;
  fs::path root_;
};

TEST(CameraDevices, KeepsLoopbackOutputsAndPutsTheOnesLabelledForNuvoraFirst) {
  SysTree sys;
  FakeDevices port;
  // With the second field empty, the labels checked below can come only from the name files.
  const DeviceCaps loopback{kLoopbackDriver, "", true};
  sys.node("video0", "Integrated Camera");  // a real webcam
  port.caps["/dev/video0"] = {"uvcvideo", "Integrated Camera", false};
  sys.node("video2", "Dummy video device (0x0000)");
  port.caps["/dev/video2"] = loopback;
  sys.node("video11", "Nuvora Camera");
  port.caps["/dev/video11"] = loopback;
  sys.node("video4", "OBS Virtual Camera");
  port.caps["/dev/video4"] = loopback;
  sys.node("video5", "Capture only");  // loopback that offers no output (already written by another)
  port.caps["/dev/video5"] = {kLoopbackDriver, "", false};
  sys.node("video6", "Gone");  // listed in /sys but cannot be opened
  sys.node("media0", "Not a video node");
  // Given loopback capabilities so that its name alone can rule it out.
  port.caps["/dev/media0"] = loopback;

  // Three of the seven nodes remain: video0 drops out by its driver, video5 for offering no
  // output, video6 because its query gives nullopt and media0 by its name.
  const auto devices = find_loopback_devices(sys.path(), "/dev", port);
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[0].path, "/dev/video11");
  EXPECT_EQ(devices[0].label, "Nuvora Camera");
  EXPECT_TRUE(devices[0].for_nuvora);
  // The others keep their node order: video2 before video4.
  EXPECT_EQ(devices[1].path, "/dev/video2");
  EXPECT_EQ(devices[2].label, "OBS Virtual Camera");
  EXPECT_FALSE(devices[2].for_nuvora);
}

TEST(CameraDevices, SetUpCommandsPickADeviceNumberNoNodeUses) {
  SysTree sys;
  sys.node("video10", "Integrated Camera");
  sys.node("video11", "Another");
  // Numbers count from 10 upwards; 10 and 11 are taken, whatever their driver, so 12 is chosen.
  // The modprobe command and the saved options must name the same number, or the camera would move
  // after a restart.
  const auto commands = camera_setup_commands(sys.path());
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_EQ(commands[0], "sudo apt install v4l2loopback-dkms");
  EXPECT_EQ(commands[1], "sudo modprobe v4l2loopback video_nr=12 card_label=\"Nuvora Camera\" exclusive_caps=1");
  EXPECT_EQ(commands[2],
            "echo 'options v4l2loopback video_nr=12 card_label=\"Nuvora Camera\" exclusive_caps=1' | sudo tee "
            "/etc/modprobe.d/nuvora-camera.conf");
  EXPECT_EQ(commands[3], "echo v4l2loopback | sudo tee /etc/modules-load.d/nuvora-camera.conf");
  // No video4linux folder at all (no driver loaded): the first number, 10.
  EXPECT_NE(camera_setup_commands(sys.path() / "absent")[1].find("video_nr=10 "), std::string::npos);
}

TEST(CameraDevices, TheHubOpensOnlyAPathItListed) {
  SysTree sys;
  auto port = std::make_unique<FakeDevices>();
  std::vector<std::string> opened;
  port->opened = &opened;
  sys.node("video3", "Nuvora Camera");
  port->caps["/dev/video3"] = {kLoopbackDriver, "", true};
  CameraSettings settings;
  settings.sysfs_dir = sys.path();
  CameraHub hub(settings, std::move(port));
  EXPECT_EQ(hub.devices().size(), 1u);
  EXPECT_EQ(hub.output("/etc/passwd"), nullptr);
  EXPECT_EQ(hub.output("/dev/video0"), nullptr);
  EXPECT_NE(hub.output("/dev/video3"), nullptr);
  // The two unlisted paths gave null without reaching the port, or they would appear in this list
  // as well.
  EXPECT_EQ(opened, std::vector<std::string>{"/dev/video3"});
  // A second studio cannot take the camera while one holds it.
  EXPECT_TRUE(hub.claim());
  EXPECT_FALSE(hub.claim());
  hub.release();
  EXPECT_TRUE(hub.claim());
}

}  // namespace
}  // namespace nuvora::test
