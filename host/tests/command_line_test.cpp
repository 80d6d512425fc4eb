#include "command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace nuvora {
namespace {

TEST(HostCommandLine, AnswersHelpAndVersionAndLeavesEverythingElseToTheToolkit) {
  struct Case {
    std::vector<const char*> args;
    CommandLineAction action;
  };
  const Case cases[] = {
      {{"nuvora"}, CommandLineAction::OpenWindow},
      {{"nuvora", "--version"}, CommandLineAction::PrintVersion},
      {{"nuvora", "-h"}, CommandLineAction::PrintHelp},
      {{"nuvora", "-platform", "offscreen", "--help"}, CommandLineAction::PrintHelp},
      // The first one asked for decides.
      {{"nuvora", "--version", "--help"}, CommandLineAction::PrintVersion},
      // Qt's and Chromium's own switches open the window, as do near misses of ours.
      {{"nuvora", "-platform", "xcb", "--remote-debugging-port=9222"}, CommandLineAction::OpenWindow},
      {{"nuvora", "--versions", "-help", "--help=all"}, CommandLineAction::OpenWindow},
      // After "--" nothing is an option of ours.
      {{"nuvora", "--", "--version"}, CommandLineAction::OpenWindow},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host_action(c.args), c.action) << c.args.back();
  }
}

TEST(HostCommandLine, VersionLineIsWhatManPagesAndPackagesRead) {
  EXPECT_EQ(version_text("2.3.4"), "nuvora 2.3.4\n");
  // help2man takes the first line as the synopsis and the "Options:" block as the option list.
  const std::string help = help_text();
  EXPECT_EQ(help.rfind("Usage: nuvora ", 0), 0u);
  for (const char* option : {"--help", "--version", "NUVORA_SERVER_BINARY", "NUVORA_DEV_URL"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace nuvora
