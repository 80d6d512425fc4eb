#include "signalling/room_code.h"

#include <gtest/gtest.h>

namespace nuvora {
namespace {

TEST(RoomCode, TrimsUpperCasesAndTakesLettersAndDigits) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"ABC234", "ABC234"},
      {"  abc234 \t", "ABC234"},
      {"k", "K"},
      {"ABCDEFGHJKLM", "ABCDEFGHJKLM"},  // twelve: the longest
      {"ABCDEFGHJKLMN", std::nullopt},   // thirteen
      {"", std::nullopt},
      {"   ", std::nullopt},
      // Typed codes may use the look-alikes the generator leaves out.
      {"NUVO84", "NUVO84"},
      {"team42", "TEAM42"},
      {"IO01", "IO01"},
      {"0123456789", "0123456789"},
      {"AB CD", std::nullopt},
      {"AB-CD", std::nullopt},
      {"ÄBC", std::nullopt},
      {"AB_C", std::nullopt},
      {"AB.C", std::nullopt},
      {std::string("AB\0C", 4), std::nullopt},
  };
  for (const auto& [typed, expected] : cases) EXPECT_EQ(normalise_room_code(typed), expected) << typed;
}

}  // namespace
}  // namespace nuvora
