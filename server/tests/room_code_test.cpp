#include "signalling/room_code.h"

#include <gtest/gtest.h>

namespace nuvora {
namespace {

TEST(RoomCode, TrimsUpperCasesAndChecksTheAlphabet) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"ABC234", "ABC234"},
      {"  abc234 \t", "ABC234"},
      {"k", "K"},
      {"ABCDEFGHJKLM", "ABCDEFGHJKLM"},   // twelve: the longest
      {"ABCDEFGHJKLMN", std::nullopt},   // thirteen
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"ABC1", std::nullopt},  // 0, 1, I and O are not in the alphabet
      {"ABC0", std::nullopt},
      {"ABIO", std::nullopt},
      {"abio", std::nullopt},
      {"AB CD", std::nullopt},
      {"AB-CD", std::nullopt},
      {"ÄBC", std::nullopt},
  };
  for (const auto& [typed, expected] : cases) EXPECT_EQ(normalise_room_code(typed), expected) << typed;
}

}  // namespace
}  // namespace nuvora
