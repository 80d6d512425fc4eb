#include "speech/wav.h"

#include <cstring>

namespace nuvora {
namespace {
struct Writer {
  std::uint8_t* at;
  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) *at++ = static_cast<std::uint8_t>(v >> (8 * i));
  }
  void u16(std::uint16_t v) {
    *at++ = static_cast<std::uint8_t>(v);
    *at++ = static_cast<std::uint8_t>(v >> 8);
  }
  void tag(const char* four) {
    std::memcpy(at, four, 4);
    at += 4;
  }
};
}  // namespace

std::vector<std::uint8_t> encode_wav(const std::vector<std::int16_t>& samples, int sample_rate) {
  const auto data_size = static_cast<std::uint32_t>(samples.size() * 2);
  const auto rate = static_cast<std::uint32_t>(sample_rate);
  std::vector<std::uint8_t> out(44 + std::size_t{data_size});
  Writer w{out.data()};
  w.tag("RIFF");
  w.u32(36 + data_size);
  w.tag("WAVE");
  w.tag("fmt ");
  w.u32(16);
  w.u16(1);  // PCM
  w.u16(1);  // mono
  w.u32(rate);
  w.u32(rate * 2);
  w.u16(2);
  w.u16(16);
  w.tag("data");
  w.u32(data_size);
  for (std::int16_t s : samples) w.u16(static_cast<std::uint16_t>(s));
  return out;
}

}  // namespace nuvora
