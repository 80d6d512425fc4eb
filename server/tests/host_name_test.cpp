// The hand-written checks that replaced regular expressions on outside input: what they admit and
// refuse, including lengths a backtracking matcher could not take.
#include "outbound/host_name.h"

#include <gtest/gtest.h>

#include <string>

namespace nuvora {
namespace {

TEST(HostName, FalHostsAreTheDomainsAndNamesUnderThemOnly) {
  const std::string long_label(63, 'a');
  const std::string at_limit =
      long_label + "." + long_label + "." + long_label + "." + std::string(54, 'b') + ".fal.ai";
  ASSERT_EQ(at_limit.size(), 253u);
  const std::vector<std::pair<std::string, bool>> cases = {
      {"fal.run", true},
      {"queue.fal.run", true},
      {"eu.rest.alpha.fal.ai", true},
      {long_label + ".fal.run", true},
      {at_limit, true},
      {"b" + at_limit, false},  // 254 characters
      {std::string(64, 'a') + ".fal.run", false},
      {std::string(20'000, 'a') + ".fal.run", false},
      {"evilfal.run", false},
      {"fal.run.evil.example", false},
      {".fal.run", false},
      {"a..fal.run", false},
      {"-a.fal.run", false},
      {"a-.fal.run", false},
      {"a_b.fal.run", false},
      {"fal.run.", false},
      {"FAL.RUN", false},  // hosts arrive lower-cased; anything else did not come through the URL parser
      {"", false},
  };
  for (const auto& [host, expected] : cases) {
    EXPECT_EQ(host_within(host, "fal.run") || host_within(host, "fal.ai"), expected) << host.substr(0, 80);
  }
}

TEST(HostName, IdsAndModelPathsAdmitOnlyTheirCharactersAndLengths) {
  const std::vector<std::tuple<std::string, bool, bool>> cases = {
      // id, plain id (≤ 128), model path (≤ 200)
      {"21m00Tcm4TlvDq8ikWAM", true, true},
      {"voice_1-a", true, true},
      {std::string(128, 'x'), true, true},
      {std::string(129, 'x'), false, true},
      {std::string(201, 'x'), false, false},
      {"fal-ai/bytedance/omnihuman/v1.5", false, true},
      {"fal-ai/../admin", false, false},
      {"fal-ai/.hidden", false, false},
      {"fal-ai//x", false, false},
      {"fal-ai/", false, false},
      {"/fal-ai", false, false},
      {"a b", false, false},
      {"voice?x=1", false, false},
      {"", false, false},
  };
  for (const auto& [id, plain, model] : cases) {
    EXPECT_EQ(plain_id(id, 128), plain) << id;
    EXPECT_EQ(model_path(id, 200), model) << id;
  }
}

}  // namespace
}  // namespace nuvora
