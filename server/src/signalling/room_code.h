#pragma once
// Room codes as the studio makes them: the code alphabet without I, O, 0 and 1.
#include <optional>
#include <string>
#include <string_view>

namespace nuvora {

inline constexpr std::string_view kRoomCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr std::size_t kMaxRoomCodeLength = 12;

// Trimmed and upper-cased; nothing unless the result is 1-12 characters of the alphabet.
std::optional<std::string> normalise_room_code(std::string_view typed);

}  // namespace nuvora
