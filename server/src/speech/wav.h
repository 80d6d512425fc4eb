#pragma once
#include <cstdint>
#include <vector>

namespace nuvora {
// A mono 16-bit PCM WAV file (44-byte header, little-endian) holding the samples.
std::vector<std::uint8_t> encode_wav(const std::vector<std::int16_t>& samples, int sample_rate);
}  // namespace nuvora
