#pragma once
// The frames the studio page sends to the virtual camera, and their conversion to what the device
// takes: planar YUV 4:2:0 (I420) at one fixed size. A binary message is a 12-byte little-endian
// header followed by the tightly packed picture:
//   bytes 0-3  "NVC1"
//   bytes 4-5  width, 6-7 height (even, 2..4096)
//   byte  8    pixel format (PixelFormat), bytes 9-11 zero
// Frames of another size than the device's are scaled (nearest sample), so a stream that starts
// small and ramps up never changes the device's format.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nuvora {

enum class PixelFormat : std::uint8_t { i420 = 1, nv12 = 2, rgba = 3, rgbx = 4, bgra = 5, bgrx = 6 };

struct FrameSize {
  int width = 1280;
  int height = 720;
  std::size_t i420_bytes() const { return static_cast<std::size_t>(width) * height * 3 / 2; }
  bool operator==(const FrameSize&) const = default;
};

struct FrameView {
  FrameSize size;
  PixelFormat format = PixelFormat::i420;
  const std::uint8_t* pixels = nullptr;
  std::size_t bytes = 0;
};

inline constexpr std::size_t kFrameHeaderBytes = 12;
inline constexpr int kMaxFrameSide = 4096;

// The bytes a picture of this size and format takes.
std::size_t picture_bytes(FrameSize size, PixelFormat format);

// The frame a message carries, or why it is not one.
struct ParsedFrame {
  std::optional<FrameView> frame;
  std::string error;
};
ParsedFrame parse_frame_message(const std::uint8_t* data, std::size_t size);

// The 12-byte header for a frame (the page writes the same; tests and the bench use this).
std::vector<std::uint8_t> frame_header(FrameSize size, PixelFormat format);

// Converts (and scales) any frame into an I420 picture of `out_size`; `out` is resized to fit.
// RGB goes through BT.601 limited range, as capture devices deliver it.
void to_i420(const FrameView& frame, FrameSize out_size, std::vector<std::uint8_t>& out);

}  // namespace nuvora
