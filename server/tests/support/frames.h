#pragma once
// Client frames built byte by byte, for tests that send what a WebSocket library never would.
#include <cstdint>
#include <string>
#include <string_view>

namespace nuvora::test {

struct FrameBits {
  bool fin = true;
  std::uint8_t rsv = 0;  // the three reserved bits, as 0-7
  bool masked = true;
  int length_form = 0;  // 0: shortest; 16 or 64: that extended length even when shorter would do
};

// One frame as a client sends it: `opcode` 0-15, payload masked with a fixed key unless told not to.
inline std::string client_frame(int opcode, std::string_view payload, FrameBits bits = {}) {
  std::string out;
  out += static_cast<char>((bits.fin ? 0x80 : 0) | (bits.rsv << 4) | opcode);
  const unsigned char mask_bit = bits.masked ? 0x80 : 0;
  const std::uint64_t n = payload.size();
  if (bits.length_form == 0 && n < 126) {
    out += static_cast<char>(mask_bit | n);
  } else if (bits.length_form != 64 && n <= 0xffff) {
    out += static_cast<char>(mask_bit | 126);
    out += static_cast<char>(n >> 8);
    out += static_cast<char>(n & 0xff);
  } else {
    out += static_cast<char>(mask_bit | 127);
    for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((n >> shift) & 0xff);
  }
  const char key[4] = {0x1b, 0x7f, static_cast<char>(0xa5), 0x42};
  if (bits.masked) out.append(key, 4);
  for (std::size_t i = 0; i < n; ++i) out += static_cast<char>(payload[i] ^ (bits.masked ? key[i % 4] : 0));
  return out;
}

inline std::string close_payload(std::uint16_t code, std::string_view reason = {}) {
  std::string out{static_cast<char>(code >> 8), static_cast<char>(code & 0xff)};
  out += reason;
  return out;
}

}  // namespace nuvora::test
