#pragma once
// Room codes: the studio generates them from an alphabet without look-alikes (I, O, 0, 1), but a
// code read out over the phone or typed from an example may hold any letter or digit.
#include <optional>
#include <string>
#include <string_view>

namespace nuvora {

inline constexpr std::size_t kMaxRoomCodeLength = 12;

// Trimmed and upper-cased; nothing unless the result is 1-12 ASCII letters and digits.
std::optional<std::string> normalise_room_code(std::string_view typed);

}  // namespace nuvora
