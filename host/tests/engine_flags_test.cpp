#include "shell/qt/engine_flags.h"

#include <gtest/gtest.h>

namespace nuvora::shell {
namespace {

TEST(EngineFlags, AddsTheFeatureToTheListTheFlagsAlreadyHaveOrStartsOne) {
  struct Case {
    const char* flags;
    const char* expected;
  };
  const Case cases[] = {
      {"", "--disable-features=A"},
      {"--use-fake-device-for-media-stream=fps=30", "--use-fake-device-for-media-stream=fps=30 --disable-features=A"},
      {"--x ", "--x --disable-features=A"},
      {"--disable-features=X", "--disable-features=X,A"},
      {"--disable-features=X --no-first-run", "--disable-features=X,A --no-first-run"},
      {"--disable-features=", "--disable-features=A"},
      // Chromium reads the last copy of a repeated switch, so that is the one to extend.
      {"--disable-features=X --disable-features=Y", "--disable-features=X --disable-features=Y,A"},
      // Names are whole entries: a longer name, or a switch with a longer name, is something else.
      {"--disable-features=AB", "--disable-features=AB,A"},
      {"--disable-features-list=X", "--disable-features-list=X --disable-features=A"},
      {"--enable-features=X", "--enable-features=X --disable-features=A"},
  };
  for (const Case& c : cases) EXPECT_EQ(with_feature(c.flags, "disable-features", "A"), c.expected) << c.flags;
}

TEST(EngineFlags, AFeatureTheFlagsAlreadyNameStaysAsTheySay) {
  for (const char* flags : {"--disable-features=A", "--disable-features=X,A,Y", "--enable-features=A",
                            "--enable-features=A<Trial", "--enable-features=X,A:level/2 --disable-features=Y"}) {
    EXPECT_EQ(with_feature(flags, "disable-features", "A"), flags) << flags;
  }
}

TEST(EngineFlags, TheHostRunsTheMediaServicesInTheBrowserProcess) {
  EXPECT_EQ(with_host_features("--use-fake-device-for-media-stream"),
            "--use-fake-device-for-media-stream --disable-features=AudioServiceOutOfProcess "
            "--enable-features=RunVideoCaptureServiceInBrowserProcess");
  EXPECT_EQ(with_host_features("--enable-features=AudioServiceOutOfProcess"),
            "--enable-features=AudioServiceOutOfProcess,RunVideoCaptureServiceInBrowserProcess");
}

}  // namespace
}  // namespace nuvora::shell
