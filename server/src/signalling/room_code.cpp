/*
 * Strips the blanks around a typed room code, upper-cases it and refuses other characters, so "
 * ab12\n" becomes "AB12".
 */
#include "signalling/room_code.h"

namespace nuvora {

std::optional<std::string> normalise_room_code(std::string_view typed) {
  const auto is_blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!typed.empty() && is_blank(typed.front())) typed.remove_prefix(1);
  while (!typed.empty() && is_blank(typed.back())) typed.remove_suffix(1);
  // Measured after trimming, so twelve letters followed by a newline still pass.
  if (typed.empty() || typed.size() > kMaxRoomCodeLength) return std::nullopt;
  std::string code;
  code.reserve(typed.size());
  for (char c : typed) {
    const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (!((upper >= 'A' && upper <= 'Z') || (upper >= '0' && upper <= '9'))) return std::nullopt;
    code += upper;
  }
  return code;
}

}  // namespace nuvora
