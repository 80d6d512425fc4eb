/*
 * Reads and writes the frame header and converts pictures of six pixel formats to planar I420 at a
 * requested size. parse_frame_message checks a message and returns a view into it; to_i420 then
 * relies on those checks and reads the pixels without testing bounds again. Scaling goes through
 * index tables built once per call, one for columns and one for rows, which the RGB path shares
 * between brightness and colour.
 */
#include "camera/camera_frame.h"

#include <algorithm>
#include <cstring>

namespace nuvora {

namespace {

bool is_rgb(PixelFormat format) {
  return format == PixelFormat::rgba || format == PixelFormat::rgbx || format == PixelFormat::bgra ||
         format == PixelFormat::bgrx;
}

// Source sample index for each destination index (nearest sample, centres aligned).
std::vector<int> sample_map(int out, int in) {
  std::vector<int> map(static_cast<std::size_t>(out));
  // Takes the source sample under the centre of each output sample. Shrinking 4 to 2 gives indices
  // 1 and 3; enlarging 2 to 4 gives 0, 0, 1, 1. The min keeps the index inside the source.
  for (int i = 0; i < out; ++i) map[static_cast<std::size_t>(i)] = std::min(in - 1, (2 * i + 1) * in / (2 * out));
  return map;
}

// Sizes count samples, and step is the distance in bytes between neighbouring samples of one
// plane: 1 for planar data, 2 for interleaved U and V. A source row is therefore sw * step bytes
// long, while the output is always packed. The plain copy is only valid when neither scaling nor
// step applies.
void scale_plane(const std::uint8_t* src, int sw, int sh, std::uint8_t* dst, int dw, int dh, int step = 1) {
  if (sw == dw && sh == dh && step == 1) {
    std::memcpy(dst, src, static_cast<std::size_t>(sw) * sh);
    return;
  }
  const auto xs = sample_map(dw, sw);
  const auto ys = sample_map(dh, sh);
  for (int y = 0; y < dh; ++y) {
    const std::uint8_t* row = src + static_cast<std::size_t>(ys[static_cast<std::size_t>(y)]) * sw * step;
    std::uint8_t* out = dst + static_cast<std::size_t>(y) * dw;
    for (int x = 0; x < dw; ++x) out[x] = row[xs[static_cast<std::size_t>(x)] * step];
  }
}

std::uint8_t clamp8(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// BT.601 limited range in 8.8 fixed point.
std::uint8_t luma(int r, int g, int b) { return clamp8(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16); }
// The weights of each chroma sum to zero, so any grey gives 128. Pure blue gives U = ((112 * 255 +
// 128) >> 8) + 128 = 240.
std::uint8_t chroma_u(int r, int g, int b) { return clamp8(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128); }
std::uint8_t chroma_v(int r, int g, int b) { return clamp8(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128); }

void rgb_to_i420(const FrameView& frame, FrameSize out_size, std::uint8_t* out) {
  const bool bgr = frame.format == PixelFormat::bgra || frame.format == PixelFormat::bgrx;
  // Green is byte 1 in both orders, so only red and blue swap places. Byte 3, alpha or padding, is
  // not read.
  const int ri = bgr ? 2 : 0, bi = bgr ? 0 : 2;
  const int w = out_size.width, h = out_size.height;
  const auto xs = sample_map(w, frame.size.width);
  const auto ys = sample_map(h, frame.size.height);
  const std::size_t stride = static_cast<std::size_t>(frame.size.width) * 4;
  std::uint8_t* y_plane = out;
  // The planes lie back to back. At 1280x720, Y takes 921600 bytes and U 230400, so V starts at
  // 1152000.
  std::uint8_t* u_plane = out + static_cast<std::size_t>(w) * h;
  std::uint8_t* v_plane = u_plane + static_cast<std::size_t>(w / 2) * (h / 2);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = frame.pixels + ys[static_cast<std::size_t>(y)] * stride;
    std::uint8_t* out_row = y_plane + static_cast<std::size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = row + xs[static_cast<std::size_t>(x)] * 4;
      // White gives ((220 * 255 + 128) >> 8) + 16 = 235 and black gives 16, the ends of the
      // limited range.
      out_row[x] = luma(p[ri], p[1], p[bi]);
    }
  }
  // Chroma from the average of each 2x2 block of samples.
  for (int y = 0; y < h / 2; ++y) {
    const std::uint8_t* top = frame.pixels + ys[static_cast<std::size_t>(2 * y)] * stride;
    const std::uint8_t* bottom = frame.pixels + ys[static_cast<std::size_t>(2 * y + 1)] * stride;
    for (int x = 0; x < w / 2; ++x) {
      // The block uses the same source columns and rows as the brightness pass, so colour stays
      // aligned with it when scaling. When enlarging, one source pixel may be counted more than
      // once.
      const int a = xs[static_cast<std::size_t>(2 * x)] * 4, b = xs[static_cast<std::size_t>(2 * x + 1)] * 4;
      // Adding 2 rounds to nearest: 10, 10, 11, 11 sum to 42 and give 11, where plain division
      // would give 10.
      const int r = (top[a + ri] + top[b + ri] + bottom[a + ri] + bottom[b + ri] + 2) / 4;
      const int g = (top[a + 1] + top[b + 1] + bottom[a + 1] + bottom[b + 1] + 2) / 4;
      const int bl = (top[a + bi] + top[b + bi] + bottom[a + bi] + bottom[b + bi] + 2) / 4;
      const std::size_t at = static_cast<std::size_t>(y) * (w / 2) + x;
      u_plane[at] = chroma_u(r, g, bl);
      v_plane[at] = chroma_v(r, g, bl);
    }
  }
}

}  // namespace

std::size_t picture_bytes(FrameSize size, PixelFormat format) {
  const auto pixels = static_cast<std::size_t>(size.width) * size.height;
  // Even sides make the 3/2 exact: 1280x720 takes 1382400 bytes in the YUV formats and 3686400 in
  // the RGB ones.
  return is_rgb(format) ? pixels * 4 : pixels * 3 / 2;
}

ParsedFrame parse_frame_message(const std::uint8_t* data, std::size_t size) {
  // The length test must come first, as the magic and the fields below are read straight from the
  // first 12 bytes.
  if (size < kFrameHeaderBytes || std::memcmp(data, "NVC1", 4) != 0) return {std::nullopt, "not a camera frame"};
  FrameView frame;
  // Low byte first: bytes 0 and 5 give 0 | (5 << 8) = 1280.
  frame.size.width = data[4] | (data[5] << 8);
  frame.size.height = data[6] | (data[7] << 8);
  const auto code = data[8];
  // Checked before the cast, so the format is always one of the six enumerators.
  if (code < 1 || code > 6) return {std::nullopt, "unknown pixel format " + std::to_string(code)};
  frame.format = static_cast<PixelFormat>(code);
  // Sides must be even because the chroma planes have half the width and half the height.
  const auto side_ok = [](int side) { return side >= 2 && side <= kMaxFrameSide && side % 2 == 0; };
  if (!side_ok(frame.size.width) || !side_ok(frame.size.height))
    return {std::nullopt, "frame size " + std::to_string(frame.size.width) + "x" + std::to_string(frame.size.height) +
                              " is not even or out of range"};
  frame.bytes = picture_bytes(frame.size, frame.format);
  // The length must match exactly, neither short nor long. The subtraction cannot wrap, since at
  // least a whole header is present.
  if (size - kFrameHeaderBytes != frame.bytes)
    return {std::nullopt, "frame carries " + std::to_string(size - kFrameHeaderBytes) + " bytes, its size needs " +
                              std::to_string(frame.bytes)};
  // The view borrows the message and owns nothing, so it is valid only while the caller's buffer
  // is alive and unchanged.
  frame.pixels = data + kFrameHeaderBytes;
  return {frame, {}};
}

std::vector<std::uint8_t> frame_header(FrameSize size, PixelFormat format) {
  std::vector<std::uint8_t> header{'N', 'V', 'C', '1', 0, 0, 0, 0, static_cast<std::uint8_t>(format), 0, 0, 0};
  header[4] = static_cast<std::uint8_t>(size.width & 0xff);
  header[5] = static_cast<std::uint8_t>(size.width >> 8);
  header[6] = static_cast<std::uint8_t>(size.height & 0xff);
  header[7] = static_cast<std::uint8_t>(size.height >> 8);
  return header;
}

// Expects a frame that passed parse_frame_message and an out_size with even sides. Passing the
// same vector for each frame reuses its storage once it has grown.
void to_i420(const FrameView& frame, FrameSize out_size, std::vector<std::uint8_t>& out) {
  out.resize(out_size.i420_bytes());
  if (is_rgb(frame.format)) return rgb_to_i420(frame, out_size, out.data());
  const int sw = frame.size.width, sh = frame.size.height, dw = out_size.width, dh = out_size.height;
  const std::uint8_t* src_y = frame.pixels;
  std::uint8_t* dst_u = out.data() + static_cast<std::size_t>(dw) * dh;
  std::uint8_t* dst_v = dst_u + static_cast<std::size_t>(dw / 2) * (dh / 2);
  scale_plane(src_y, sw, sh, out.data(), dw, dh);
  const std::uint8_t* src_c = src_y + static_cast<std::size_t>(sw) * sh;
  const std::size_t chroma = static_cast<std::size_t>(sw / 2) * (sh / 2);
  if (frame.format == PixelFormat::i420) {
    scale_plane(src_c, sw / 2, sh / 2, dst_u, dw / 2, dh / 2);
    scale_plane(src_c + chroma, sw / 2, sh / 2, dst_v, dw / 2, dh / 2);
  } else {  // NV12: one plane of interleaved U and V
    // U sits on the even bytes and V on the odd ones, so the V pass starts one byte later with the
    // same step.
    scale_plane(src_c, sw / 2, sh / 2, dst_u, dw / 2, dh / 2, 2);
    scale_plane(src_c + 1, sw / 2, sh / 2, dst_v, dw / 2, dh / 2, 2);
  }
}

}  // namespace nuvora
