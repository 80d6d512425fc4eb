#include "speech/voice_choice.h"

#include <gtest/gtest.h>

namespace nuvora {
namespace {

TEST(VoiceChoice, PicksLanguageAccentAndGender) {
  struct Case {
    VoiceRequest request;
    std::string voice;
  };
  const std::vector<Case> cases = {
      {{}, "en-us+f3"},  // the studio's default voice is female American English
      {{Gender::male, {}, {}, {}, {}}, "en-us+m3"},
      {{Gender::female, "canadian", {}, {}, {}}, "en-us+f3"},
      {{Gender::male, "Scottish", {}, {}, {}}, "en-gb-scotland+m3"},
      {{Gender::female, "caribbean", {}, {}, {}}, "en-029+f3"},
      {{Gender::female, "nigerian", {}, {}, {}}, "en-us+f3"},  // no espeak dialect: American English
      // Catalogue voices decide the gender when the request names none.
      {{{}, {}, "47c38ca4-5f35-497b-b1a3-415245fb35e1", {}, {}}, "en-us+m3"},              // Adam
      {{{}, {}, "db6b0ed5-d5d3-463d-ae85-518a07d3c2b4", {}, {}}, "en-us+f3"},              // Sarah
      {{{}, {}, {}, "IKne3meq5aSn9XLyUdCD", {}}, "en-us+m3"},                              // Charlie
      {{Gender::female, {}, "47c38ca4-5f35-497b-b1a3-415245fb35e1", {}, {}}, "en-us+f3"},  // explicit wins
      {{{}, {}, "00000000-unknown", {}, {}}, "en-us+f3"},
      // Text in another studio language is read by that language's voice; accents are for English.
      {{Gender::male, "canadian", {}, {}, "Spanish"}, "es+m3"},
      {{{}, {}, {}, {}, "Mandarin"}, "cmn+f3"},
      {{{}, {}, {}, {}, "Portuguese"}, "pt-br+f3"},
      {{{}, {}, {}, {}, "Klingon"}, "en-us+f3"},
  };
  for (const auto& c : cases) EXPECT_EQ(choose_voice(c.request), c.voice);
}

TEST(VoiceChoice, GenderWordsAreExact) {
  EXPECT_EQ(parse_gender("female"), Gender::female);
  EXPECT_EQ(parse_gender("male"), Gender::male);
  EXPECT_EQ(parse_gender("Male"), std::nullopt);
  EXPECT_EQ(parse_gender("other"), std::nullopt);
}

}  // namespace
}  // namespace nuvora
