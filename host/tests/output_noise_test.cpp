#include "shell/output_noise.h"

#include <gtest/gtest.h>

namespace nuvora::shell {
namespace {

TEST(OutputNoise, DropsTheStartUpChatterAndKeepsEveryRealMessage) {
  struct Case {
    const char* category;
    const char* message;
    bool noise;
  };
  const Case cases[] = {
      {"qt.webenginecontext", "\n\nGL Type: desktop\nSurface Type: OpenGL", true},
      {"default", "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'", true},
      {"default", "Sandboxing disabled by user.", true},
      {"qt.qpa.theme.dbus", "dbus reply error: org.freedesktop.DBus.Error.ServiceUnknown", true},
      {"default", "QDBusConnection: session D-Bus connection created before QCoreApplication.", true},
      // Real trouble stays, also when it mentions the same words further on.
      {"default", "qt.qpa.xcb: could not connect to display :9", false},
      {"qt.qpa.xcb", "QXcbConnection: XCB error: 3 (BadWindow)", false},
      {"default", "Render process exited with code 139 (crashed)", false},
      {"default", "Cannot open file: Sandboxing disabled by user.", false},
      {"js", "Uncaught TypeError: x is undefined", false},
      {"qt.webenginecontext.extra", "anything", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_known_noise(c.category, c.message), c.noise) << c.message;
}

}  // namespace
}  // namespace nuvora::shell
