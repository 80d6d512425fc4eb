#pragma once
// UTF-8 steps shared by the JSON reader and the WebSocket frame reader: encoding one code point and
// measuring one well-formed sequence (no overlong forms, no surrogates, nothing above U+10FFFF).
#include <cstddef>
#include <cstdint>
#include <string>

namespace nuvora::utf8 {

// Appends the UTF-8 encoding of the code point cp (at most U+10FFFF).
inline void append(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// What a lead byte (>= 0x80) allows: the sequence's length and the range of its second byte;
// false for a byte that cannot lead one.
inline bool lead_byte(unsigned char c, std::size_t& n, unsigned char& lo, unsigned char& hi) {
  lo = 0x80;
  hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;  // no overlong forms
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return false;
  }
  return true;
}

// Length of the well-formed UTF-8 sequence at p (lead byte >= 0x80), or 0.
inline std::size_t sequence_length(const unsigned char* p, const unsigned char* end) {
  std::size_t n;
  unsigned char lo, hi;
  if (!lead_byte(*p, n, lo, hi)) return 0;
  if (static_cast<std::size_t>(end - p) < n || p[1] < lo || p[1] > hi) return 0;
  for (std::size_t i = 2; i < n; ++i) {
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  }
  return n;
}

// Whether the bytes from p to end (fewer than a whole sequence) begin a well-formed sequence
// that more bytes could complete.
inline bool could_continue(const unsigned char* p, const unsigned char* end) {
  std::size_t n;
  unsigned char lo, hi;
  if (!lead_byte(*p, n, lo, hi)) return false;
  const auto have = static_cast<std::size_t>(end - p);
  if (have >= n) return false;  // whole, and sequence_length found it malformed
  if (have >= 2 && (p[1] < lo || p[1] > hi)) return false;
  for (std::size_t i = 2; i < have; ++i) {
    if (p[i] < 0x80 || p[i] > 0xBF) return false;
  }
  return true;
}

}  // namespace nuvora::utf8
