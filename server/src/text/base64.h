#pragma once
// Standard base64 (RFC 4648, with padding) for speech replies and data-URL checks.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvora {

std::string base64_encode(const std::uint8_t* data, std::size_t size);
inline std::string base64_encode(const std::vector<std::uint8_t>& bytes) {
  return base64_encode(bytes.data(), bytes.size());
}

// The number of bytes that well-formed base64 text decodes to, or nothing when the text is not
// well-formed (wrong alphabet, length not a multiple of four, misplaced padding).
std::optional<std::size_t> base64_decoded_size(std::string_view text);

}  // namespace nuvora

namespace nuvora {
// The bytes of well-formed base64 text (as base64_decoded_size accepts), or nothing.
std::optional<std::string> base64_decode(std::string_view text);
}  // namespace nuvora
