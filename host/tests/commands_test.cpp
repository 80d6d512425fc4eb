#include "commands.h"

#include <gtest/gtest.h>

namespace nuvora {
namespace {

TEST(PlatformInfoCommand, ReplyHasTheThreeKeysInSortedOrder) {
  for (const char* args : {"", "{}", R"({"verbose":true,"os":"windows"})", "[1,2,3]", "not json"}) {
    const CommandResult result = handle_command("get_platform_info", args);
    ASSERT_TRUE(result.ok) << args;
    EXPECT_EQ(result.value_json, R"({"arch":"x86_64","native":true,"os":"linux"})") << args;
  }
}

TEST(PlatformInfoCommand, EveryOtherNameIsDeclined) {
  for (const char* name : {"", "get_platform_infO", "GET_PLATFORM_INFO", "get_platform_info ", " get_platform_info",
                           "get_platform_inf", "get_platform_info\n", "open_file"}) {
    const CommandResult result = handle_command(name, "{}");
    EXPECT_FALSE(result.ok) << name;
    EXPECT_TRUE(result.value_json.empty()) << name;
    EXPECT_EQ(result.error, "Unknown command: " + std::string(name)) << name;
  }
}

TEST(PlatformInfoCommand, LongUnknownNamesAreNotEchoedWhole) {
  const std::string name(10'000, 'x');
  const CommandResult result = handle_command(name, "{}");
  EXPECT_FALSE(result.ok);
  EXPECT_LT(result.error.size(), 100u);
}

}  // namespace
}  // namespace nuvora
