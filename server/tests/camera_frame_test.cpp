// The virtual camera's frame messages and their conversion to the device's I420: what is refused,
// the colours RGB becomes, NV12 unpacked, and a small frame scaled up to the device's size.
#include "camera/camera_frame.h"

#include <gtest/gtest.h>

namespace nuvora::test {
namespace {

// Puts a header before the pixels without checking that their count fits the size, so that tests
// can build faulty messages as well as good ones.
std::vector<std::uint8_t> message(FrameSize size, PixelFormat format, std::vector<std::uint8_t> pixels) {
  auto bytes = frame_header(size, format);
  bytes.insert(bytes.end(), pixels.begin(), pixels.end());
  return bytes;
}

std::vector<std::uint8_t> solid_rgb(FrameSize size, std::array<std::uint8_t, 4> pixel) {
  std::vector<std::uint8_t> out;
  for (int i = 0; i < size.width * size.height; ++i) out.insert(out.end(), pixel.begin(), pixel.end());
  return out;
}

TEST(CameraFrame, RefusesMessagesThatAreNotWholeFrames) {
  // At 4x2, I420 takes 8 luma and 2 + 2 chroma bytes, 12 in all, and the four-byte formats take
  // 32.
  const FrameSize small{4, 2};
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* error;
  };
  // The length is right for I420, so only the changed byte can cause the refusal: byte 0 belongs
  // to the magic and byte 8 to the format.
  auto bad_magic = message(small, PixelFormat::i420, std::vector<std::uint8_t>(12));
  bad_magic[0] = 'X';
  auto bad_format = message(small, PixelFormat::i420, std::vector<std::uint8_t>(12));
  bad_format[8] = 9;
  // The 3x2 case carries the 9 bytes that 3 * 2 * 3 / 2 gives, so its odd width is what fails and
  // not its length.
  const std::vector<Case> cases{
      {"too short for a header", {'N', 'V', 'C'}, "not a camera frame"},
      {"another magic", bad_magic, "not a camera frame"},
      {"unknown format", bad_format, "unknown pixel format 9"},
      {"odd width", message({3, 2}, PixelFormat::i420, std::vector<std::uint8_t>(9)), "not even"},
      {"zero height", message({4, 0}, PixelFormat::i420, {}), "not even or out of range"},
      {"one byte short", message(small, PixelFormat::i420, std::vector<std::uint8_t>(11)), "needs 12"},
      {"RGBA sized as I420", message(small, PixelFormat::rgba, std::vector<std::uint8_t>(12)), "needs 32"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_frame_message(c.bytes.data(), c.bytes.size());
    EXPECT_FALSE(parsed.frame) << c.what;
    EXPECT_NE(parsed.error.find(c.error), std::string::npos) << c.what << ": " << parsed.error;
  }
  const auto good = message(small, PixelFormat::bgrx, std::vector<std::uint8_t>(32));
  const auto parsed = parse_frame_message(good.data(), good.size());
  ASSERT_TRUE(parsed.frame) << parsed.error;
  EXPECT_EQ(parsed.frame->size, small);
  EXPECT_EQ(parsed.frame->format, PixelFormat::bgrx);
}

TEST(CameraFrame, RgbBecomesLimitedRangeYuvInEveryChannelOrder) {
  const FrameSize size{2, 2};
  struct Case {
    std::array<std::uint8_t, 3> rgb;
    int y, u, v;
  };
  // BT.601 limited range, as a capture device would deliver these colours.
  const std::vector<Case> colours{
      {{255, 255, 255}, 235, 128, 128}, {{0, 0, 0}, 16, 128, 128},   {{255, 0, 0}, 82, 90, 240},
      {{0, 255, 0}, 145, 54, 34},       {{0, 0, 255}, 41, 240, 110},
  };
  for (const auto format : {PixelFormat::rgba, PixelFormat::rgbx, PixelFormat::bgra, PixelFormat::bgrx}) {
    const bool bgr = format == PixelFormat::bgra || format == PixelFormat::bgrx;
    for (const auto& c : colours) {
      // Red is 255, 0, 0, 255 in RGBA and 0, 0, 255, 255 in BGRA. Reading one as the other would
      // turn red into blue, with U and V near 240, 110 instead of 90, 240.
      const std::array<std::uint8_t, 4> pixel{bgr ? c.rgb[2] : c.rgb[0], c.rgb[1], bgr ? c.rgb[0] : c.rgb[2], 255};
      const auto pixels = solid_rgb(size, pixel);
      std::vector<std::uint8_t> out;
      to_i420({size, format, pixels.data(), pixels.size()}, size, out);
      // A 2x2 frame has four luma bytes, then one U and one V, so indexes 0 and 3 below are the
      // first and last luma.
      ASSERT_EQ(out.size(), 6u);
      // The tolerance of 1 leaves room for rounding: red's luma is 16 + 0.299 * 219 = 81.48,
      // listed as 82.
      EXPECT_NEAR(out[0], c.y, 1) << static_cast<int>(format);
      EXPECT_NEAR(out[3], c.y, 1);
      EXPECT_NEAR(out[4], c.u, 1) << static_cast<int>(format);
      EXPECT_NEAR(out[5], c.v, 1) << static_cast<int>(format);
    }
  }
}

TEST(CameraFrame, Nv12IsUnpackedIntoSeparateChromaPlanes) {
  const FrameSize size{4, 2};
  std::vector<std::uint8_t> nv12{1, 2, 3, 4, 5, 6, 7, 8, /* UV UV */ 10, 20, 11, 21};
  std::vector<std::uint8_t> out;
  // Chroma arrives as the pairs 10, 20 and 11, 21; the output must hold both U bytes before both V
  // bytes, with the luma unchanged.
  to_i420({size, PixelFormat::nv12, nv12.data(), nv12.size()}, size, out);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 20, 21}));
}

TEST(CameraFrame, SmallerFramesAreScaledToTheDeviceSize) {
  // 4x2 I420 with a distinct luma per column and chroma per half, doubled to 8x4.
  std::vector<std::uint8_t> i420{10, 20, 30, 40, 50, 60, 70, 80, /* U */ 100, 110, /* V */ 200, 210};
  std::vector<std::uint8_t> out;
  to_i420({{4, 2}, PixelFormat::i420, i420.data(), i420.size()}, {8, 4}, out);
  // 8x4 takes 32 luma, 8 U and 8 V bytes, so the planes start at 0, 32 and 40.
  ASSERT_EQ(out.size(), 48u);
  const std::vector<std::uint8_t> top{10, 10, 20, 20, 30, 30, 40, 40};
  const std::vector<std::uint8_t> bottom{50, 50, 60, 60, 70, 70, 80, 80};
  // The first source row fills output rows 0 and 1, the second rows 2 and 3. Samples are repeated,
  // not blended: a blend would put values such as 15 between 10 and 20.
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 8), top);
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + 8, out.begin() + 16), top);
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + 24, out.begin() + 32), bottom);
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + 32, out.begin() + 40),
            (std::vector<std::uint8_t>{100, 100, 110, 110, 100, 100, 110, 110}));
  EXPECT_EQ(out[40], 200);
  EXPECT_EQ(out[47], 210);
  // The same size is copied as it is.
  to_i420({{4, 2}, PixelFormat::i420, i420.data(), i420.size()}, {4, 2}, out);
  // out held 48 bytes before this call, so equality also shows that to_i420 cuts it down to 12.
  EXPECT_EQ(out, i420);
}

}  // namespace
}  // namespace nuvora::test
