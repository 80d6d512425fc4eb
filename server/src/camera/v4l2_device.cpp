// The only code that talks to the kernel's video devices. Not exercised on the build machine (it
// has no v4l2loopback); everything around it is tested through the Y4M stand-in.
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "camera/video_output.h"

namespace nuvora {

namespace {

// The driver fills a fixed-size array that need not end in a zero byte, so the length is bounded
// by the field size.
std::string from_field(const __u8* text, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(text), strnlen(reinterpret_cast<const char*>(text), size));
}

// One open device: open must succeed before write is called, and the destructor closes the
// descriptor, also after an open that failed halfway.
class V4l2Output : public VideoOutput {
 public:
  explicit V4l2Output(std::string path) : path_(std::move(path)) {}
  ~V4l2Output() override {
    if (fd_ >= 0) ::close(fd_);
  }

  std::optional<OutputError> open(FrameSize size, int fps) override {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) {
      const int error = errno;
      if (error == EBUSY) return OutputError{"busy", path_ + " is in use by another program"};
      return OutputError{"io", "cannot open " + path_ + ": " + std::strerror(error)};
    }
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
    format.fmt.pix.width = static_cast<__u32>(size.width);
    format.fmt.pix.height = static_cast<__u32>(size.height);
    format.fmt.pix.pixelformat = V4L2_PIX_FMT_YUV420;
    format.fmt.pix.field = V4L2_FIELD_NONE;
    format.fmt.pix.bytesperline = static_cast<__u32>(size.width);
    format.fmt.pix.sizeimage = static_cast<__u32>(size.i420_bytes());
    format.fmt.pix.colorspace = V4L2_COLORSPACE_SMPTE170M;
    // The driver may refuse the format here. The descriptor then stays in fd_ for the destructor
    // to close. EBUSY gets its own code, so the caller can tell a device in use from an unsuitable
    // one.
    if (::ioctl(fd_, VIDIOC_S_FMT, &format) < 0) {
      const int error = errno;
      if (error == EBUSY) return OutputError{"busy", path_ + " is in use by another program with another format"};
      return OutputError{"format", path_ + " refuses " + std::to_string(size.width) + "x" +
                                       std::to_string(size.height) + " YUV 4:2:0: " + std::strerror(error)};
    }
    // VIDIOC_S_FMT can succeed and still change the request to what the driver supports, writing
    // the result back into format. Without this comparison, pictures of one layout would be
    // written to a device set to another.
    if (format.fmt.pix.width != static_cast<__u32>(size.width) ||
        format.fmt.pix.height != static_cast<__u32>(size.height) || format.fmt.pix.pixelformat != V4L2_PIX_FMT_YUV420)
      return OutputError{"format", path_ + " answers with another format than " + std::to_string(size.width) + "x" +
                                       std::to_string(size.height) + " YUV 4:2:0"};
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
    parm.parm.output.timeperframe = {1, static_cast<__u32>(fps)};
    ::ioctl(fd_, VIDIOC_S_PARM, &parm);  // a hint only; older loopback modules refuse it
    return std::nullopt;
  }

  // A single write may take only part of the picture, so the loop goes on from `done` until all
  // bytes are out: if 1000 of 1500 are taken, the next call offers the last 500.
  std::optional<OutputError> write(const std::uint8_t* picture, std::size_t bytes) override {
    std::size_t done = 0;
    while (done < bytes) {
      const auto wrote = ::write(fd_, picture + done, bytes - done);
      if (wrote < 0) {
        // A signal interrupted the call before it wrote anything; the same range is tried again.
        if (errno == EINTR) continue;
        return OutputError{"io", "writing to " + path_ + " failed: " + std::strerror(errno)};
      }
      done += static_cast<std::size_t>(wrote);
    }
    return std::nullopt;
  }

 private:
  std::string path_;
  int fd_ = -1;
};

class V4l2Port : public VideoDevicePort {
 public:
  // Opens the device just long enough to ask, without blocking. Both a failed open and a node that
  // does not answer VIDIOC_QUERYCAP give an empty result.
  std::optional<DeviceCaps> query(const std::string& path) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    v4l2_capability caps{};
    const bool ok = ::ioctl(fd, VIDIOC_QUERYCAP, &caps) == 0;
    ::close(fd);
    if (!ok) return std::nullopt;
    // capabilities covers the whole physical device, device_caps only the node that was opened.
    // The second is valid only when the driver sets V4L2_CAP_DEVICE_CAPS.
    const __u32 flags = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
    return DeviceCaps{from_field(caps.driver, sizeof caps.driver), from_field(caps.card, sizeof caps.card),
                      (flags & V4L2_CAP_VIDEO_OUTPUT) != 0};
  }

  std::unique_ptr<VideoOutput> output(const std::string& path) override { return std::make_unique<V4l2Output>(path); }
};

}  // namespace

std::unique_ptr<VideoDevicePort> make_v4l2_port() { return std::make_unique<V4l2Port>(); }

}  // namespace nuvora
